// The test engine's link to the instruments through a session: the source's
// link, the instrument port and the GPIB queue.
#pragma once

#include "testengine.h"

#include <QObject>

#include <functional>

class Session;

// Thread rules: GUI thread only; the GPIB steps run on the session's GPIB
// queue, and a step's Done is dropped when the link is destroyed first.
class SessionTestLink : public TestLink {
public:
    explicit SessionTestLink(Session& session);

    bool sourceReadsBack() const override;
    bool busy() const override;
    void diagnostic(const QString& line) override;
    // Raise ComPortError when the port cannot send (closed, hung up), and
    // GateRefusal when the line may reach the source and its gate refuses it.
    void sendToSource(const QByteArray& line) override;
    // Asks through the source's or the instrument port's link, which matches
    // the answer to the query.
    bool ask(bool instrument, const QByteArray& line, QObject* context, AnswerDone done) override;
    void openInstrumentPort() override;
    bool instrumentPortOpen() override;
    std::int32_t instrumentPortNumber() override;
    void sendToInstrument(const QByteArray& line) override;
    void gpibStep(const GpibStepCall& call,
                  std::function<void(const QByteArray& answer)> done) override;

    // Lines from the source or the instrument port that no query waits for
    // (strays) go to OnLine; a hang-up of either port to OnLost with its reason.
    // Empty functions stop watching.
    void watch(std::function<void(const QByteArray& line)> onLine,
               std::function<void(const QString& reason)> onLost);

private:
    // An instrument line on a port that leads to the source passes the
    // source's gate (raising GateRefusal).
    void passGateIfSource(const QByteArray& line);

    Session& session_;
    // The context the step results and the watched lines are delivered through.
    QObject context_;
    std::function<void(const QByteArray& line)> onLine_;
    std::function<void(const QString& reason)> onLost_;
};
