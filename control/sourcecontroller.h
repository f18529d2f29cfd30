// The one driver of a session's source: the connection with its port watch
// and reconnect, the polling cycle on its 60 ms tick (paced by the link's
// rule, ticks skipped while the link is busy, a late tick shifting the
// schedule), the reading of every answer into the model, the rule that ends
// a connection whose source has gone silent, and the command queues through
// which everyone else reaches the source. The window, the recorder without a
// window, the test runs, the terminal and remote clients all use it; nobody
// else polls or decodes.
//
// What goes on the link and when:
// - one query at a time; lines of other senders (commands and queries, first
//   in first out) go as soon as the link is free, ahead of the next polling
//   query, so an outside query waits at most for the polling query in flight;
// - on a line link a command goes only when nothing is under way, so "sent"
//   means the port took it; over GPIB it goes at once, behind the calls
//   before it on the bus;
// - while a test run owns the source, other senders' commands are refused
//   (their queries still go);
// - the panel's command goes in the end slot of the cycle, then every
//   parameter is read back;
// - a query whose answer does not come, does not fit, or is shadowed by a
//   stray leaves its value without a value for that cycle (stale in the
//   model, an empty cell in the cycle), never the previous number;
// - three queries in a row without any line from the source, of any kind,
//   or three missed status answers in a row, end the connection: "source
//   not answering - disconnected".
//
// Thread rules: GUI thread only, like the session's links. Confirmations and
// answers are delivered on it, possibly before the call that queued them
// returns.
#pragma once

#include "commandqueue.h"
#include "linkstatus.h"
#include "pollingcycle.h"
#include "sourcemodel.h"
#include "sourceprofile.h"
#include "straylog.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>

class Clock;
class Link;
class Session;

class SourceController : public QObject {
    Q_OBJECT
public:
    // How long a polling query waits for its answer on a line link. An
    // answer takes at most ~30 ms on the wire at 19200 baud; the rest is room
    // for a busy machine, so a slow program is not taken for a silent source.
    static constexpr int ANSWER_TIMEOUT_MS = 250;
    // Queries in a row that got no line at all which end the connection.
    static constexpr int SILENT_QUERIES_TO_LOSE = 3;
    // The lost or missing port is looked for this often.
    static constexpr int PORT_WATCH_MS = 1000;
    // What the polling tick adds to the tick once its query has left (see tick()).
    static constexpr int LINE_SLACK_MS = 1;

    // Session and Model must outlive the controller. The clock is the
    // session's.
    SourceController(Session& session, SourceModel& model,
                     const SourceProfile& profile = SourceProfile::tez(),
                     QObject* parent = nullptr);
    ~SourceController() override;
    SourceController(const SourceController&) = delete;
    SourceController& operator=(const SourceController&) = delete;

    Session& session() { return session_; }
    const Session& session() const { return session_; }
    SourceModel& model() { return model_; }
    const SourceModel& model() const { return model_; }
    const SourceProfile& profile() const { return profile_; }
    const Clock& clock() const { return clock_; }
    // The link to the source, by the session's transport.
    Link& link();

    // Connection.
    enum class Opening { Opened, Waiting, Failed };
    // Opens the source's link and starts polling from the identification.
    // A port that is missing or unplugged is watched for and the connect
    // completes by itself once it opens (Waiting); one that waiting cannot
    // bring (no permission, held by another program) leaves the source
    // disconnected (Failed), the reason in the model's link state.
    Opening connectSource();
    // Stops polling, hands the source back to its front panel (GPIB) and
    // shows it disconnected.
    void disconnectSource();
    // The link was lost under the program (hang-up, a failed write, the
    // source silent): polling stops, nothing pending is sent, and (Watch)
    // the port is watched for and the connection made again when it opens.
    void loseLink(const QString& why, bool watch);
    // The operator's connection is on (between connect and disconnect; also
    // while waiting for the port or lost with a reconnect to come).
    bool connected() const { return connected_; }
    // The cycle ticks.
    bool polling() const { return polling_; }
    // A lost link is to be connected again once the port is back (the
    // recording without a window rides through losses; the window only
    // after a hang-up).
    void setReconnectAfterSilence(bool on) { reconnectAfterSilence_ = on; }

    // Polling.
    // The 60 ms clock of the cycle; tests stop it and call tick().
    QTimer& pollTimer() { return pollTimer_; }
    QTimer& portWatchTimer() { return portWatch_; }
    // One tick: the waiting lines of other senders first, then the slot of
    // the cycle, unless the link is still busy.
    void tick();
    // Once a second while the port is missing, unplugged or lost.
    void portWatchTick();
    const PollingCycle& cycle() const { return cycle_; }
    PollingCycle& cycle() { return cycle_; }
    // The last measured cycle time in seconds; 0 before one was measured.
    double cycleSeconds() const { return cycleSeconds_; }
    // Holds the polling (no polling query goes; other senders still do) for
    // Holder, who is named in the model; a second holder waits its turn by
    // asking again. Resume by the holder only; false for anyone else.
    bool holdPolling(const QString& holder);
    bool resumePolling(const QString& holder);

    // The panel's commands (see CommandQueue): sent in the end slot of the
    // cycle, followed by the read-back.
    void queuePanelCommand(const QString& line);
    // The panel's commands not sent yet, oldest first; dropping them.
    const std::vector<QByteArray>& panelCommands() const { return queue_.panelCommands(); }
    void dropPanelCommands() { queue_.dropPanelCommands(); }
    // A peak-current clear in the cycle's own slot.
    void requestPeakClear() { cycle_.peakClearPending = true; }

    // Every other sender: a command line, confirmed to Confirm (sent,
    // refused with the reason, or lost with the link) unless Context is gone
    // first; after the lines queued before it. A line the link raises
    // ComPortError for is lost (the link cannot carry it); one it raises any
    // other exception for is refused, with the exception's text as the
    // reason (the station's gate refuses lines that way).
    void submitCommand(const QByteArray& line, const QString& sender, QObject* context,
                       CommandConfirm confirm);
    // The same for senders that stop at a failure: raises ComPortError
    // (lost) or std::runtime_error (refused), with the reason, when the
    // command fails at once; one that waits for its turn is confirmed to
    // Later (unless Context is gone first). True when it went at once.
    bool sendCommand(const QByteArray& line, const QString& sender, QObject* context = nullptr,
                     CommandConfirm later = {});
    // A query of another sender: asked when its turn comes, paced and
    // matched by the link's rule; only Done hears its answer (Lost when the
    // link went away, Refused with the gate's reason). TimeoutMs 0: the
    // link's default. DeadlineMs (monotonic, on the session's clock; 0:
    // none): it goes before then or not at all (NotSent), and nothing
    // waits behind it after then.
    void submitQuery(const QByteArray& line, const QString& sender, QObject* context,
                     QueryDone done, int timeoutMs = 0, std::int64_t deadlineMs = 0);
    // Lines of other senders still waiting for their turn.
    std::size_t waitingLines() const { return queue_.size(); }
    // Sender's lines still waiting never go: commands are confirmed Lost
    // with Why, queries end as lost (a stopped run's, which would otherwise
    // follow its safe state).
    void dropLinesOf(const QString& sender, const QString& why);

    // A test run owns the source while Owner is set: the panel's commands
    // and other senders' commands are refused unless they come from Owner.
    void setRunOwner(const QString& owner);
    const QString& runOwner() const { return model_.runOwner(); }

    // Reads Line as the fitting answer to Slot's query, as when it comes
    // from the link (the window's own tests, a benchmark's feed).
    void readAnswer(std::int32_t slot, const QByteArray& line);

    // The stray lines seen (no query waited for them, late, or unfitting).
    const StrayLog& strays() const { return strays_; }
    // The status-bar text of the link as it now stands.
    const QString& linkText() const { return linkText_; }
    // The link's own text while not polling ("COM2 /dev/ttyS1 · disconnected").
    void showLinkIdle();
    // When the source last gave a fitting answer (invalid: never).
    const QDateTime& lastReadingUtc() const { return lastReadingUtc_; }
    // Tests drive tick() and portWatchTick() themselves: no timer of the
    // controller runs.
    void setTimersEnabled(bool on);

signals:
    // A line for the transcript: the source's answers and strays as "> ...",
    // the program's notes as "# ...".
    void transcript(const QString& line);
    // A short note for the status bar (a refused command, late answers, a
    // port that moved).
    void note(const QString& text);
    // The operator's connection switched on or off.
    void connectionChanged(bool on);
    // Polling started (a connect, a reconnect) or stopped.
    void pollingStarted();
    void pollingStopped();
    // The link was lost (hang-up, silence, a failed write): once per loss.
    void linkLost(const QString& why);
    // The first answer after a loss.
    void linkBack(double lostSeconds);
    // A stray line or a summary of them, as logged (bounded: see StrayLog).
    void strayLine(const QString& text);
    // A line of another sender went to the source (the terminal shows the
    // remote clients' lines).
    void lineSent(const QByteArray& line, const QString& sender);
    // The status-bar text of the link changed.
    void linkTextChanged(const QString& text);

private:
    class CycleLink;
    friend class CycleLink;

    // Nothing fitting for this long while polling: every value is stale.
    static constexpr std::int64_t STALE_AFTER_MS = 3000;
    // How soon waiting lines look again at a link that tells nobody when
    // its calls are done.
    static constexpr int RETRY_MS = 10;

    void setConnected(bool on);
    Opening openAndPoll();
    void startPolling();
    void stopPolling();
    void tickDone();
    void sendPollingQuery(std::int32_t slot, const QByteArray& query);
    // The end slot: the panel's pending commands; true when there were any.
    bool sendPanelCommands();
    void pollingAnswer(std::int32_t slot, int generation, std::int64_t sentMs,
                       const LinkAnswer& answer);
    // What came back for Slot's query: read into the model, or the value
    // missed for this cycle.
    void takeAnswer(std::int32_t slot, const LinkAnswer& answer);
    // Number: what the answer reads as (answerFits); Utc and Now: when it came.
    void decode(std::int32_t slot, const QString& trimmed, double number, const QDateTime& utc,
                std::int64_t now);
    void missed(std::int32_t slot);
    void clearPhases();
    void beginCycle();
    void completeCycle();
    // Sends what waits of other senders while the link is free; true when
    // it is free afterwards.
    bool sendWaitingLines();
    void sendLine(QueuedLine line);
    // Every query's end: counts the queries that got no line at all.
    void queryEnded(const LinkAnswer& answer, std::int64_t sentMs, int timeoutMs);
    // A line that is no query's answer; FromSource: from the source's own
    // link (it shadows the answer just taken).
    void stray(const QByteArray& line, const QString& why, bool fromSource);
    void sourceLineCame(std::int64_t nowMs);
    void withdrawLastAnswer(std::int64_t nowMs);
    void armStraySummary();
    void flushStraySummary();
    QString runOwnsText(const QString& line) const;
    QString heldText(const QString& holder) const;
    void setLinkText(const QString& text);
    void showReadBackLinkText();
    void addDiagnostic(const QString& line);
    void connectLinks();

    Session& session_;
    SourceModel& model_;
    const SourceProfile& profile_;
    const Clock& clock_;
    PollingCycle cycle_;
    CommandQueue queue_;
    StrayLog strays_;
    QueryHistory queries_;
    LateAnswerWatch lateAnswers_;
    std::unique_ptr<CycleLink> cycleLink_;
    QTimer pollTimer_;
    QTimer portWatch_;
    QTimer summaryTimer_;
    QTimer retryTimer_;
    bool timersEnabled_ = true;
    bool connected_ = false;
    bool polling_ = false;
    bool tickRunning_ = false;
    bool sending_ = false;
    bool reconnectWhenBack_ = false;
    bool reconnectAfterSilence_ = false;
    bool lost_ = false;
    bool lostSilently_ = false;
    std::int64_t lostAtMs_ = 0;
    // Counts the polling's starts and stops: an answer to a query from
    // before is dropped.
    int generation_ = 0;
    // Queries of the controller's own under way on the link.
    int inFlight_ = 0;
    // When the polling query under way went (monotonic ms).
    std::int64_t pollingSentMs_ = 0;
    int silentQueries_ = 0;
    // When the last line of any kind came from the source.
    std::int64_t lastLineMs_ = -1;
    // When the last fitting answer came (monotonic and wall time).
    std::int64_t lastAnswerMs_ = 0;
    QDateTime lastReadingUtc_;
    bool allStale_ = false;
    std::int64_t lastTickMs_ = -1;
    std::int64_t cycleStartMs_ = -1;
    double cycleSeconds_ = 0;
    // The cycle being measured: its values as they come, and whether it
    // began at its first slot (a cycle joined in the middle is no row).
    MeasurementSample sample_;
    bool sampleFromStart_ = false;
    // The last answer taken and when, so a stray right after it withdraws
    // it (the answer may have been the stray's, or the stray its).
    ValueRef lastTaken_;
    std::int64_t lastTakenMs_ = -1;
    QString linkText_;
    QString linkShownAs_;
    QStringList diagnostics_;
    int diagnosticsSeen_ = 0;
};
