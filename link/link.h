// The link to an instrument: the one way every part of the program (polling,
// test runs, sequence transfer, terminal, states, recorder) talks to the
// source, whatever the transport. Request and answer are matched here and
// nowhere else: a query's answer, its time-out or the loss of the link come
// back to the one who asked.
//
// A link to the source carries the session's gate (SourceGate): every line
// handed to send, sendFirst, sendFirstOnOpen or ask passes it first, at the
// moment it is handed over, and a refused one raises GateRefusal before any
// byte of it goes. The transports implement the protected line calls and
// never see a refused line.
//
// Thread rules: created, used and destroyed on the GUI thread; answers,
// time-outs and signals are delivered on it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class SourceGate;

// What came back for a query.
struct LinkAnswer {
    enum class Outcome {
        Answered, // Line holds the answer, line end included
        TimedOut, // nothing came within the query's time-out
        NotSent,  // its deadline came before the link was free: it never went
        Lost,     // the link went away (hang-up, closed) before an answer
        // The gate refused the query, Reason says why. The link itself
        // raises GateRefusal instead; a queue that asks for its sender later
        // (the source's controller) tells the sender so.
        Refused,
    };
    Outcome outcome = Outcome::Answered;
    QByteArray line;
    QString reason;

    LinkAnswer() = default;
    LinkAnswer(Outcome outcome_, QByteArray line_ = {}, QString reason_ = {})
        : outcome(outcome_), line(std::move(line_)), reason(std::move(reason_)) {}

    bool answered() const { return outcome == Outcome::Answered; }
};

class Link : public QObject {
    Q_OBJECT
public:
    using AnswerHandler = std::function<void(const LinkAnswer& answer)>;
    // How long a query waits for its answer when the caller names no time.
    static constexpr int DEFAULT_TIMEOUT_MS = 3000;

    using QObject::QObject;

    // The link as the status bar and messages name it ("COM2", "GPIB 0:5").
    virtual QString name() const = 0;
    // The status bar's text while polling (CycleSeconds <= 0: not measured
    // yet) and while not.
    virtual QString pollingText(double cycleSeconds) const = 0;
    virtual QString idleText() const = 0;

    // Makes the link usable; false with the reason in WhyNot when it cannot
    // (yet). Opening an open link does nothing.
    virtual bool open(QString* whyNot = nullptr) = 0;
    // After a failed open: whether the device may yet come (missing or
    // unplugged), so that waiting for it makes sense.
    virtual bool waitingHelps() const { return false; }
    virtual bool isOpen() const = 0;
    // Hands the source back to its front panel (GPIB: device clear and go to
    // local); the link stays usable.
    virtual void release() {}
    // Ends the use of the link until the next open.
    virtual void close() = 0;
    // A call on the link is still under way: a sender that must not queue
    // behind it (the polling tick) waits for its next turn.
    virtual bool busy() const { return false; }
    // Something handed to the link waits for its turn: it has not gone yet.
    virtual bool queued() const { return false; }
    // The source answers only when asked to send its answer (GPIB): a free
    // line from the terminal is then read back at once. On a line link the
    // answer comes by itself, as lineArrived.
    virtual bool readsBack() const { return false; }

    // Sends a command line as its bytes stand. Raises GateRefusal when the
    // gate refuses it, ComPortError when the link cannot carry it (a closed
    // or hung-up port).
    void send(const QByteArray& command);
    // Sends a command line ahead of every query and command waiting for
    // its turn (the safe state of a run cut short). Raises as send() does.
    void sendFirst(const QByteArray& command);
    // Sends a command line the next time the link opens, before anything
    // else (a safe state that could not go over a lost link). A link that
    // does not close under the program (GPIB) leaves it. Raises GateRefusal
    // when the gate refuses it.
    void sendFirstOnOpen(const QByteArray& command);
    // Sends Query and hands what came back to Done. Done is not called
    // when Context is destroyed first. TimeoutMs 0 takes the default.
    // Raises as send() does.
    void ask(const QByteArray& query, QObject* context, AnswerHandler done, int timeoutMs = 0);
    // The same for a query outside the polling schedule (a script's, the
    // terminal's): it goes as soon as nothing waits on the link, rather than
    // a polling tick after the query before it; the pause after a time-out
    // or a stray holds for it too. DeadlineMs (monotonic, on the link's
    // clock; 0: none) bounds the whole query (a test step's): it goes before
    // then or not at all (NotSent), and its answer counts only until then.
    // Raises as send() does.
    void askWhenFree(const QByteArray& query, QObject* context, AnswerHandler done,
                     int timeoutMs = 0, std::int64_t deadlineMs = 0);

    // The gate every line passes before it goes; none (the instrument
    // port) lets everything through. Gate must outlive the link's use.
    void setGate(SourceGate* gate) { gate_ = gate; }
    SourceGate* gate() const { return gate_; }

protected:
    // The transport's side of send, sendFirst, sendFirstOnOpen, ask and
    // askWhenFree: the line has passed the gate.
    virtual void sendLine(const QByteArray& command) = 0;
    virtual void sendLineFirst(const QByteArray& command) { sendLine(command); }
    virtual void sendLineFirstOnOpen(const QByteArray& /*command*/) {}
    virtual void askLine(const QByteArray& query, QObject* context, AnswerHandler done,
                         int timeoutMs) = 0;
    // A transport that sends a query at once, or reads its answer back in
    // the call, needs no deadline.
    virtual void askLineWhenFree(const QByteArray& query, QObject* context, AnswerHandler done,
                                 int timeoutMs, std::int64_t /*deadlineMs*/) {
        askLine(query, context, std::move(done), timeoutMs);
    }

signals:
    // The transport went away under the program (an unplugged adapter).
    void hungUp(const QString& reason);
    // A line arrived while no query waited for it.
    void lineArrived(const QByteArray& line);
    // Received bytes were thrown away unread (a line too long to be any
    // answer); Why says what and how much, for the log.
    void lineDropped(const QString& why);

private:
    // Lets Bytes through the gate, then hands them on with Hand; when Hand
    // raises, the gate no longer knows what the source holds.
    template <class F> void throughGate(const QByteArray& bytes, F hand);

    SourceGate* gate_ = nullptr;
};
