// The test engine's link to the instruments through a controller: the
// source's lines go through its queue, the instrument port and the GPIB
// queue are the session's.
#pragma once

#include "runobserver.h"
#include "testengine.h"

#include <QObject>

#include <functional>

class Session;
class SourceController;

// Thread rules: GUI thread only; the GPIB steps run on the session's GPIB
// queue, and a step's Done is dropped when the link is destroyed first.
//
// As the engine's run observer it tells the controller while a run owns the
// source (other senders' commands are refused meanwhile), and passes every
// call on to the next observer (the run history).
class SessionTestLink : public TestLink, public RunObserver {
public:
    // The sender the run's lines go as, and the owner of the source while
    // it runs.
    static const QString SENDER;

    explicit SessionTestLink(SourceController& controller);
    ~SessionTestLink() override;

    bool sourceReadsBack() const override;
    bool busy() const override;
    void diagnostic(const QString& line) override;
    // Raise ComPortError when the port cannot send (closed, hung up), and
    // GateRefusal when the gate refuses it at once. A line that waits for
    // its turn and then does not go is told to the watcher's OnNotSent.
    void sendToSource(const QByteArray& line) override;
    void dropWaitingLines() override;
    // Asks through the source's or the instrument port's link, which matches
    // the answer to the query.
    bool ask(bool instrument, const QByteArray& line, QObject* context, AnswerDone done,
             int timeoutMs) override;
    void openInstrumentPort() override;
    bool instrumentPortOpen() override;
    std::int32_t instrumentPortNumber() override;
    void sendToInstrument(const QByteArray& line) override;
    void gpibStep(const GpibStepCall& call,
                  std::function<void(const QByteArray& answer)> done) override;

    void setNextObserver(RunObserver* next) { next_ = next; }
    void runStarted(const ReportHeader& header) override;
    void resultRowAdded(std::int32_t index, const QStringList& cells,
                        const ResultNumbers& numbers) override;
    void runEnded(std::int32_t failedResults, const QString& stopReason) override;
    void reportSaved(const QString& fileName, const QByteArray& bytes) override;

    // Lines from the source or the instrument port that no query waits for
    // (strays) go to OnLine; a hang-up of either port to OnLost with its
    // reason; a line for the source that waited its turn and then was
    // refused or lost to OnNotSent with the reason. Empty functions stop
    // watching.
    void watch(std::function<void(const QByteArray& line)> onLine,
               std::function<void(const QString& reason)> onLost,
               std::function<void(const QString& reason)> onNotSent = {});

private:
    // An instrument line on a port that leads to the source passes the
    // source's gate (raising GateRefusal).
    void passGateIfSource(const QByteArray& line);

    SourceController& controller_;
    Session& session_;
    RunObserver* next_ = nullptr;
    // The context the step results and the watched lines are delivered through.
    QObject context_;
    std::function<void(const QByteArray& line)> onLine_;
    std::function<void(const QString& reason)> onLost_;
    std::function<void(const QString& reason)> onNotSent_;
};
