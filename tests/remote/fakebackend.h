// A backend for the server's tests: it keeps every command and query it is
// handed, and the test decides how each ends. Values, link, test run,
// recording and polling are plain fields the test sets and reads.
#pragma once

#include "remotebackend.h"

#include <QMap>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

// Stands in for the real backend by queueing commands and queries and holding all other state in
// public fields. A queued entry ends in one of two ways: the test calls confirm or answer, or a
// hook set beforehand ends it from the event loop. Either way the oldest entry goes first, and its
// callback is dropped if the context object is gone. Methods that start, stop or hold something
// return an empty string on success and the reason when they refuse.
class FakeBackend : public RemoteBackend {
public:
    // One type serves both queues: entries in commands carry only confirmed, those in queries only
    // answered.
    struct Pending {
        QString sender;
        QByteArray line;
        // Turns null when the object is destroyed, which is how a sender that has gone away is
        // noticed.
        QPointer<QObject> context;
        Confirmed confirmed;
        Answered answered;
    };
    std::deque<Pending> commands;
    std::deque<Pending> queries;

    // PF1 is a known name without a value, which differs from an unknown name: reading() returns
    // an entry for the first and nullopt for the second.
    QMap<QString, Reading> readings{{QStringLiteral("U1"), {230.5, 0.25}},
                                    {QStringLiteral("PF1"), {std::nullopt, 3.5}},
                                    {QStringLiteral("output"), {1, 0.1}}};
    LinkState link{QStringLiteral("POLLING"), QStringLiteral("COM2")};
    bool running = false;
    // While not empty, startTest returns this text and changes nothing; recordingRefusal does the
    // same for startRecording.
    QString testRefusal;
    QStringList startedTests;
    TestState test;
    QString recordingRefusal;
    RecordingState recording;
    QString pollingHeldBy;

    // When set, each command or query is ended by these, a turn of the
    // event loop later, instead of waiting for the test.
    std::function<void(Pending&)> onCommand;
    std::function<void(Pending&)> onQuery;

    void sendCommand(const QString& sender, const QByteArray& line, QObject* context,
                     Confirmed done) override {
        commands.push_back({sender, line, context, std::move(done), {}});
        // The zero timer keeps the callback from running inside sendCommand, so the caller has
        // returned before its command ends. Each command queues one turn and each turn takes one
        // entry, which keeps the order of sending.
        if (onCommand)
            QTimer::singleShot(0, [this] { endLater(commands, onCommand); });
    }
    void sendQuery(const QString& sender, const QByteArray& line, QObject* context,
                   Answered done) override {
        queries.push_back({sender, line, context, {}, std::move(done)});
        if (onQuery)
            QTimer::singleShot(0, [this] { endLater(queries, onQuery); });
    }
    // The oldest command gets its confirmation.
    void confirm(Confirmation::Outcome outcome = Confirmation::Outcome::Sent,
                 const QString& reason = {}) {
        // The entry leaves the queue before its callback runs, so a callback that sends another
        // command finds the queue in order. A command must be waiting when this is called.
        Pending p = takeOldest(commands);
        if (p.context)
            p.confirmed({outcome, reason});
    }
    // The oldest query gets its answer.
    void answer(Answer::Outcome outcome, const QByteArray& line = {}, const QString& reason = {}) {
        Pending p = takeOldest(queries);
        if (p.context)
            p.answered({outcome, line, reason});
    }

    std::optional<Reading> reading(const QString& name) const override {
        // QMap looks keys up by exact case, so the names are walked through instead: "u1" finds
        // "U1".
        for (auto it = readings.begin(); it != readings.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return it.value();
        return std::nullopt;
    }
    QStringList readingNames() const override { return readings.keys(); }
    LinkState linkState() const override { return link; }
    bool testRunning() const override { return running; }
    QString startTest(const QString& file, const QString&) override {
        if (!testRefusal.isEmpty())
            return testRefusal;
        // Checked before anything is recorded, so startedTests lists only the runs that really
        // began.
        if (running)
            return QStringLiteral("a test run is under way");
        startedTests << file;
        running = true;
        test = {QStringLiteral("RUNNING"), {}};
        return {};
    }
    QString abortTest(const QString&) override {
        if (!running)
            return QStringLiteral("no test is running");
        running = false;
        // Only the state changes; the next startTest replaces the whole TestState.
        test.state = QStringLiteral("ABORTED");
        return {};
    }
    TestState testState() const override { return test; }
    QString startRecording(const QString& file, const QString&) override {
        if (!recordingRefusal.isEmpty())
            return recordingRefusal;
        recording = {true, file};
        return {};
    }
    QString stopRecording(const QString&) override {
        if (!recording.on)
            return QStringLiteral("nothing is being recorded");
        // The file name stays, so a test can still see what was recorded after the stop.
        recording.on = false;
        return {};
    }
    RecordingState recordingState() const override { return recording; }
    QString holdPolling(const QString& holder) override {
        // The same holder may ask again and succeeds. Holds are not counted, so a single
        // resumePolling ends them.
        if (!pollingHeldBy.isEmpty() && pollingHeldBy != holder)
            return pollingHeldBy + " holds the polling";
        pollingHeldBy = holder;
        return {};
    }
    QString resumePolling(const QString& holder) override {
        // Only another holder is turned away; resuming when nobody holds the polling succeeds and
        // changes nothing.
        if (!pollingHeldBy.isEmpty() && pollingHeldBy != holder)
            return pollingHeldBy + " holds the polling";
        pollingHeldBy.clear();
        return {};
    }
    QString pollingHolder() const override { return pollingHeldBy; }

private:
    static void endLater(std::deque<Pending>& queue, const std::function<void(Pending&)>& end) {
        // The test may have ended the entry by hand before the timer's turn came, leaving nothing
        // to do.
        if (queue.empty())
            return;
        Pending p = takeOldest(queue);
        if (p.context)
            end(p);
    }
    // Needs a queue that is not empty, since front() on an empty deque is undefined; endLater
    // checks this itself, while confirm and answer leave it to the test.
    static Pending takeOldest(std::deque<Pending>& queue) {
        Pending p = std::move(queue.front());
        queue.pop_front();
        return p;
    }
};
