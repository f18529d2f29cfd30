// What keeps a test run safe, for the window and the headless runner alike:
// the station's limits on the steps, the guard process while the run goes
// over a serial link (a guard that ends mid-run stops the run), and the
// safe state sent at once when the run is cut short (or, over a link that
// is down, the moment it is back, before anything else).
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

    // Sends the safe state when Engine stops a run, and stops its run when
    // the guard ends under it.
    void attach(TestEngine& engine);

    // Why no run may start: the steps the gate to the source refuses
    // whatever the run brings, or a station file that cannot be used.
    QStringList stepRefusals(const RowTable& steps) const;

    // The run goes over a serial link and the station wants a guard.
    bool guardWanted() const;
    // Makes sure a ready guard holds the port when one is wanted, then calls
    // Ready: at once when none is wanted or one is armed, else once the
    // guard started now has answered. Failed gets the reason when it cannot
    // be started or does not answer (Ready is not called then). Program
    // empty: guardProgramPath(). A later call replaces what waits.
    void armGuard(const QString& program, std::function<void()> ready,
                  std::function<void(const QString& why)> failed);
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
    void guardEnded(const QString& why, bool portGone);
    void retry();
    void sent(const QString& text);

    Session& session_;
    TestEngine* engine_ = nullptr;
    SafetyGuard guard_;
    // Waiting for the guard to answer.
    std::function<void()> onReady_;
    std::function<void(const QString& why)> onFailed_;
    bool pending_ = false;
    QString lastProblem_;
    // Tries the lost link again while a safe state waits.
    QTimer retry_;
};
