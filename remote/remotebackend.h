// What the SCPI server needs of the program: the source's lines through the
// program's one link (commands confirmed, queries matched), the values it
// has polled, and its test runs, recordings and polling. The window and the
// headless server bind it to their session; tests give a fake.
//
// Thread rules: called on the GUI thread; every Done runs on it later, never
// inside the call, and not at all once its Context is destroyed.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RemoteBackend {
public:
    virtual ~RemoteBackend() = default;

    struct Confirmation {
        enum class Outcome { Sent, Refused, Lost };
        Outcome outcome = Outcome::Sent;
        // Why it was refused or lost, as the program says it.
        QString reason;
    };
    using Confirmed = std::function<void(const Confirmation&)>;
    // Queues a command line (line end included) in Sender's first-in
    // first-out queue; Done says whether it went, was refused or was lost.
    virtual void sendCommand(const QString& sender, const QByteArray& line, QObject* context,
                             Confirmed done) = 0;

    struct Answer {
        enum class Outcome { Answered, TimedOut, Lost, Refused };
        Outcome outcome = Outcome::Answered;
        // The answer without its line end.
        QByteArray line;
        QString reason;
    };
    using Answered = std::function<void(const Answer&)>;
    // Asks the source Line (line end included) as soon as the link is free.
    virtual void sendQuery(const QString& sender, const QByteArray& line, QObject* context,
                           Answered done) = 0;

    struct Reading {
        // Nullopt: no fresh value (never answered, stale or unreadable).
        std::optional<double> value;
        // Seconds since the answer the value came from; nullopt: none yet.
        std::optional<double> ageSeconds;
    };
    // A polled quantity by its recording column's name without the unit
    // ("U1", "PF2", "output", "status"), any letter case; nullopt when
    // there is no such quantity.
    virtual std::optional<Reading> reading(const QString& name) const = 0;
    // The names reading() knows, in the recording's column order.
    virtual QStringList readingNames() const = 0;

    struct LinkState {
        // "POLLING", "HELD", "WAITING", "LOST" or "DISCONNECTED".
        QString state;
        QString reason;
    };
    virtual LinkState linkState() const = 0;

    // A test run owns the source: other senders' commands are refused.
    virtual bool testRunning() const = 0;
    // Starts File's test as the headless runner does; the reason when it
    // cannot be started, empty when it has.
    virtual QString startTest(const QString& file, const QString& sender) = 0;
    // Cuts the running test short; the reason when there is none.
    virtual QString abortTest(const QString& sender) = 0;
    struct TestState {
        // "IDLE", "RUNNING", "PASSED", "FAILED" or "ABORTED".
        QString state = QStringLiteral("IDLE");
        // The report of the last run; empty while none has been written.
        QString reportPath;
    };
    virtual TestState testState() const = 0;

    // Records every measurement cycle to File; the reason when it cannot.
    virtual QString startRecording(const QString& file, const QString& sender) = 0;
    // The reason when nothing is recorded.
    virtual QString stopRecording(const QString& sender) = 0;
    struct RecordingState {
        bool on = false;
        QString file;
    };
    virtual RecordingState recordingState() const = 0;

    // Polling stops while its holder holds it (one at a time), and goes on
    // when the holder lets go. Each gives the reason when it cannot (another
    // holds it), empty when done; holding twice changes nothing.
    virtual QString holdPolling(const QString& holder) = 0;
    virtual QString resumePolling(const QString& holder) = 0;
    // Empty when the polling runs.
    virtual QString pollingHolder() const = 0;
};
