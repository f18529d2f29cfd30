// One connected client's conversation, without the socket: its lines are
// handled one at a time and in order, so answers come back in the order
// the questions were asked and an error is in the queue before the next
// line is read. Every line that ends in '?' gets exactly one answer line;
// when it fails the line is empty and SYST:ERR? says why, so a script's
// read never waits for an answer that will not come.
//
// Thread rules: GUI thread.
#pragma once

#include "lineframer.h"
#include "remotebackend.h"
#include "scpierrorqueue.h"

#include <QObject>
#include <QString>

#include <functional>

class RemoteLock;
struct RemoteRequest;

class RemoteClient : public QObject {
    Q_OBJECT
public:
    // ClientCount tells TEZC:CLI? how many are connected.
    RemoteClient(int id, RemoteBackend& backend, RemoteLock& lock, std::function<int()> clientCount,
                 QObject* parent = nullptr);
    // Leaves.
    ~RemoteClient() override;
    RemoteClient(const RemoteClient&) = delete;
    RemoteClient& operator=(const RemoteClient&) = delete;

    int id() const { return id_; }
    // "remote 3": how the status bar, the terminal and the log name it.
    const QString& name() const { return name_; }

    void handleLine(const LineFramer::Line& line);
    // The client has gone: it lets go of the lock and of the polling, when
    // it holds them; what it sent to the source still goes.
    void leave();
    // A line is still in work (the source has not answered or confirmed).
    bool busy() const { return busy_; }
    const ScpiErrorQueue& errors() const { return errors_; }

signals:
    // An answer line for the client, without its line end.
    void reply(const QByteArray& line);
    // The line in work is done; the next may be handled.
    void ready();
    // A line from the client (FromClient) or an answer to it, for the
    // terminal.
    void traffic(const QString& text, bool fromClient);

private:
    void handleOwn(const RemoteRequest& request);
    void sendCommand(const RemoteRequest& request);
    void sendQuery(const RemoteRequest& request);
    // Why a command may not go now (a test run, another's lock): an error
    // queued and true.
    bool refuseCommand(const QString& what);
    void answer(const QByteArray& line);
    void finish();

    int id_;
    QString name_;
    RemoteBackend& backend_;
    RemoteLock& lock_;
    std::function<int()> clientCount_;
    ScpiErrorQueue errors_;
    bool busy_ = false;
    bool holdsPolling_ = false;
};
