// What keeps a test run safe, for the window and the headless runner alike:
// the station's limits on the steps, the guard process while the run goes
// over a serial link, and the safe state sent at once when the run is cut
// short (or, over a link that is down, the moment it is back, before
// anything else).
//
// Thread rules: GUI thread only.
#pragma once

#include "safetyguard.h"
#include "testengine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Session;

class RunSafety : public QObject {
    Q_OBJECT
public:
    explicit RunSafety(Session& session, QObject* parent = nullptr);
    // A safe state still waiting goes whenever the link opens next.
    ~RunSafety() override;

    // Every safe state sent or missed, for the log.
    std::function<void(const QString& line)> log;

    // Checks Engine's source commands against the station's limits as they
    // go, and sends the safe state when Engine stops a run.
    void attach(TestEngine& engine);

    // The steps that write out a value the station's limits refuse.
    QStringList stepRefusals(const RowTable& steps) const;

    // Starts the guard when the run goes over a serial link and the station
    // wants one; false with WhyNot when it cannot be started. Program empty:
    // guardProgramPath().
    bool armGuard(const QString& program, QString* whyNot);
    void disarmGuard();
    const SafetyGuard& guard() const { return guard_; }

    // Sends the safe state now and says so in a row; over a link that is
    // down the row comes when it has gone (see pending()).
    TestEngine::SafeStateOutcome send();
    // A safe state waits for the link to come back.
    bool pending() const { return pending_; }
    // Stops waiting: the row says it was not sent, and why.
    void giveUp(const QString& reason);

private:
    void retry();
    void sent(const QString& text);

    Session& session_;
    TestEngine* engine_ = nullptr;
    SafetyGuard guard_;
    bool pending_ = false;
    QString lastProblem_;
    // Tries the lost link again while a safe state waits.
    QTimer retry_;
};
