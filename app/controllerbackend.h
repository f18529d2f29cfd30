// The SCPI server's backend on the program's controller: the clients' lines
// go through the controller's first-in-first-out queue (commands confirmed,
// queries paced and matched as the panel's), values come from its model, a
// test runs as the runner without a window runs it, and a recording writes
// what --record writes. The window and --serve each make one for their
// controller; the window puts the recording in its own "Record".
//
// Thread rules: GUI thread, as the controller.
#pragma once

#include "remotebackend.h"

#include <QObject>

#include <memory>

class HeadlessRecorder;
class TestRunJob;
class SourceController;
struct RecordOptions;

class ControllerBackend : public QObject, public RemoteBackend {
    Q_OBJECT
public:
    // How long a client's query waits for the source's answer: far more
    // than the source takes, and less than a VISA client waits by default
    // (2 s), so the client hears of a time-out before it gives up itself.
    static constexpr int QUERY_TIMEOUT_MS = 1000;

    // Controller must outlive the backend.
    explicit ControllerBackend(SourceController& controller, QObject* parent = nullptr);
    ~ControllerBackend() override;
    ControllerBackend(const ControllerBackend&) = delete;
    ControllerBackend& operator=(const ControllerBackend&) = delete;

    void sendCommand(const QString& sender, const QByteArray& line, QObject* context,
                     Confirmed done) override;
    void sendQuery(const QString& sender, const QByteArray& line, QObject* context,
                   Answered done) override;
    std::optional<Reading> reading(const QString& name) const override;
    QStringList readingNames() const override;
    LinkState linkState() const override;

    bool testRunning() const override;
    QString startTest(const QString& file, const QString& sender) override;
    QString abortTest(const QString& sender) override;
    TestState testState() const override;

    // A recording of its own, as --record writes it; the window overrides
    // these with its "Record".
    QString startRecording(const QString& file, const QString& sender) override;
    QString stopRecording(const QString& sender) override;
    RecordingState recordingState() const override;

    QString holdPolling(const QString& holder) override;
    QString resumePolling(const QString& holder) override;
    QString pollingHolder() const override;

signals:
    // The remote test run's log lines (the runner's stderr).
    void logged(const QString& line);

protected:
    SourceController& controller_;

private:
    struct Recording;
    std::unique_ptr<Recording> recording_;
    std::unique_ptr<TestRunJob> testRun_;
};
