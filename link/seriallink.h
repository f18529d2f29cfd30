// The link over a serial port (the ComPort component in line mode).
//
// Answers are matched to queries by AnswerMatcher: queries wait in line and
// go one tick apart, each after the previous one's answer or time-out (and
// after a quiet time-out when that one timed out or a stray came). A line
// that is no query's answer is handed out as lineArrived, never as an
// answer. A line longer than the port holds (a flood without line ends) is
// dropped unread up to its line end, said through lineDropped, and counts
// as a stray. A command goes at once, unless queries wait in line before it:
// then it keeps its place.
//
// A port number names a link (COM<N> in the port directory), and the link
// may come to point at another device while the port is open (an adapter
// plugged back in under a new name). When a query times out and the link
// now leads elsewhere, the port is reopened through the new target, so a
// silent old device is not polled for ever.
//
// Thread rules: GUI thread only, like the port.
#pragma once

#include "answermatcher.h"
#include "link.h"

#include <QPointer>
#include <QTimer>

#include <deque>

class Clock;
class ComPort;

class SerialLink : public Link {
    Q_OBJECT
public:
    // PortNumber is the COM number; the port is set to 19200 baud, CR LF
    // line ends and line mode, as the source speaks.
    // Clock paces the queries (tests hand one they drive).
    explicit SerialLink(std::int32_t portNumber, QObject* parent = nullptr);
    SerialLink(std::int32_t portNumber, const Clock& clock, QObject* parent = nullptr);
    ~SerialLink() override;

    QString name() const override;
    QString pollingText(double cycleSeconds) const override;
    QString idleText() const override;
    // The device path of the port, as its number resolves now.
    QString path() const;
    // WhyNot names the device and the cause: missing, a dangling link,
    // permission (with the group to join), in use (with the program holding
    // it where it can be found). A network port's connection is made in the
    // background: the open is refused, as waiting for it, until a later open
    // finds it made; a refused connection, an unknown host or a server that
    // closes are waited for too, a server that refuses a setting is not.
    bool open(QString* whyNot = nullptr) override;
    bool waitingHelps() const override { return waitingHelps_; }
    bool isOpen() const override;
    void close() override;
    // A query waits for its answer, or a query or command waits for its turn.
    bool busy() const override { return waiting() || !queue_.empty(); }
    bool queued() const override { return !queue_.empty(); }

    // The port itself, for what only a serial port has (its number and
    // speed in the I/O dialog, the device path in the status bar).
    ComPort& port() { return *port_; }
    const ComPort& port() const { return *port_; }
    // A query waits for its answer.
    bool waiting() const { return static_cast<bool>(waiter_.done); }
    // The device the open port reached through its link (empty when closed).
    QString openedDevice() const;

signals:
    // The port was reopened through its link's new target, or its network
    // server goes without something (line states); Text says so.
    void deviceChanged(const QString& text);

protected:
    void sendLine(const QByteArray& command) override;
    // Straight to the port: queries waiting in line go after it, and a
    // query waiting for its answer still gets it.
    void sendLineFirst(const QByteArray& command) override;
    void sendLineFirstOnOpen(const QByteArray& command) override { firstOnOpen_ += command; }
    void askLine(const QByteArray& query, QObject* context, AnswerHandler done,
                 int timeoutMs) override;
    void askLineWhenFree(const QByteArray& query, QObject* context, AnswerHandler done,
                         int timeoutMs, std::int64_t deadlineMs) override;

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        AnswerHandler done;
    };
    // A query or command waiting for its turn.
    struct Turn {
        QByteArray bytes;
        bool query = false;
        int timeoutMs = 0;
        Waiter waiter;
        // Held to the polling's tick (see AnswerMatcher).
        bool paced = true;
        // The query goes before then or not at all; 0: no deadline.
        std::int64_t deadlineMs = 0;
    };
    // Writes what may go now and arms the wake-up for the rest. Raises
    // ComPortError when the port cannot take a line.
    void sendDue();
    void armWake();
    void wake();
    // Ends every turn still in line as lost.
    void endQueue();
    void lineReceived();
    // A piece of a line longer than the port holds; Ended: the last piece.
    void dropOverlong(qsizetype bytes, bool ended);
    void portError(std::uint32_t error);
    // Ends the present wait with Answer (nothing when none waits).
    void finish(LinkAnswer answer);
    // Reopens the port when its link now leads to another device.
    void followMovedLink();
    // Ends every wait and reports the hang-up.
    void lose(const QString& why);

    ComPort* port_;
    // Goes the moment the port opens again, before anything else.
    QByteArray firstOnOpen_;
    bool waitingHelps_ = true;
    AnswerMatcher matcher_;
    Waiter waiter_;
    std::deque<Turn> queue_;
    // What the status bar names as the port's target while it is open
    // (empty: not looked up since the port opened).
    mutable QString shownTarget_;
    // Bytes of an overlong line dropped so far; 0: none in progress.
    qint64 overlongBytes_ = 0;
    // Wakes the link for a time-out or the next turn.
    QTimer wake_;
};
