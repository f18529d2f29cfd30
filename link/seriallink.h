// The link over a serial port (the ComPort component in line mode).
//
// Answers: the line that arrives while a query waits is its answer; a new
// query ends the wait of the one before (as timed out), so a line is never
// kept for a query that has been given up. Lines with no query waiting are
// handed out as lineArrived.
//
// Thread rules: GUI thread only, like the port.
#pragma once

#include "link.h"

#include <QPointer>
#include <QTimer>

class ComPort;

class SerialLink : public Link {
    Q_OBJECT
public:
    // PortNumber is the COM number; the port is set to 19200 baud, CR LF
    // line ends and line mode, as the source speaks.
    explicit SerialLink(std::int32_t portNumber, QObject* parent = nullptr);
    ~SerialLink() override;

    QString name() const override;
    QString pollingText(double cycleSeconds) const override;
    QString idleText() const override;
    // The device path of the port, as its number resolves now.
    QString path() const;
    // WhyNot names the device and the cause: missing, a dangling link,
    // permission (with the group to join), in use (with the program holding
    // it where it can be found).
    bool open(QString* whyNot = nullptr) override;
    bool waitingHelps() const override { return waitingHelps_; }
    bool isOpen() const override;
    void close() override;
    void send(const QByteArray& command) override;
    void ask(const QByteArray& query, QObject* context, AnswerHandler done,
             int timeoutMs = 0) override;

    // The port itself, for what only a serial port has (its number and
    // speed in the I/O dialog, the device path in the status bar).
    ComPort& port() { return *port_; }
    const ComPort& port() const { return *port_; }
    // A query waits for its answer.
    bool waiting() const { return static_cast<bool>(waiter_.done); }

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        AnswerHandler done;
    };
    void lineReceived();
    void portError(std::uint32_t error);
    // Ends the present wait with Answer (nothing when none waits).
    void finish(LinkAnswer answer);

    ComPort* port_;
    bool waitingHelps_ = true;
    Waiter waiter_;
    QTimer timeout_;
};
