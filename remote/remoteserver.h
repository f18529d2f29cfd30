// The SCPI socket server: scripts drive the source through the program
// while the panel goes on polling. It listens on a loopback address only,
// and serves only the user the program runs as: the peer's user is read
// from the kernel's socket table, and anyone else's connection is closed at
// once and logged, before a byte of it is read.
//
// Thread rules: GUI thread. The backend outlives the server.
#pragma once

#include "listenaddress.h"
#include "remotelock.h"

#include <QObject>
#include <QString>

#include <vector>

class QTcpServer;
class RemoteBackend;
class RemoteConnection;

struct RemoteServerOptions {
    // The user clients must run as; the default is the program's own.
    uint user;
    // Where the kernel's socket tables are read (tests point it elsewhere).
    QString procNet = QStringLiteral("/proc/net");
    // Connections beyond this are closed at once: each costs memory.
    int maxClients = 64;

    RemoteServerOptions();
};

class RemoteServer : public QObject {
    Q_OBJECT
public:
    explicit RemoteServer(RemoteBackend& backend, RemoteServerOptions options = {},
                          QObject* parent = nullptr);
    ~RemoteServer() override;
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // False with the reason ("127.0.0.1:5025: The bound address is already
    // in use") when it cannot.
    bool listen(const ListenAddress& address, QString* error = nullptr);
    bool isListening() const;
    // Where it listens, the port the system chose included.
    ListenAddress address() const;

    int clientCount() const { return static_cast<int>(connections_.size()); }
    const RemoteLock& lock() const { return lock_; }
    // Bytes held for all clients together (bounded per client).
    qint64 bufferedBytes() const;
    // The status bar's words: "2 remote clients, remote 1 holds the lock";
    // empty while none is connected.
    QString summary() const;

signals:
    // A client came or went, or the lock changed hands.
    void clientsChanged();
    // For the log: a client connected, left or was refused.
    void logged(const QString& text);
    // A client's line (FromClient) or the answer to it, for the terminal.
    void traffic(const QString& client, const QString& text, bool fromClient);

private:
    void accept();
    void admit(class QTcpSocket* socket);
    void remove(RemoteConnection* connection);

    RemoteBackend& backend_;
    RemoteServerOptions options_;
    QTcpServer* server_;
    RemoteLock lock_;
    std::vector<RemoteConnection*> connections_;
    int nextId_ = 1;
};
