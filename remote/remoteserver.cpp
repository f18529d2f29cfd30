/*
 * Listens on a loopback address and keeps the list of admitted connections. Each pending socket
 * passes through admit(), which checks the peer's user and the client limit before it creates a
 * RemoteClient and a RemoteConnection; the connection's closed signal later leads to remove(). The
 * clients share one backend and one lock, and the length of the list is the client count. The list
 * is updated before clientsChanged is emitted for it, so a slot that calls summary() sees the new
 * state.
 */
#include "remoteserver.h"

#include "remoteclient.h"
#include "remoteconnection.h"
#include "socketowner.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <unistd.h>

// The effective user id, which differs from the real one in a set-uid program.
RemoteServerOptions::RemoteServerOptions() : user(::geteuid()) {}

RemoteServer::RemoteServer(RemoteBackend& backend, RemoteServerOptions options, QObject* parent)
    : QObject(parent), backend_(backend), options_(std::move(options)),
      server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &RemoteServer::accept);
    connect(&lock_, &RemoteLock::changed, this, &RemoteServer::clientsChanged);
}

RemoteServer::~RemoteServer() {
    // Before the lock goes: each client lets go of it on the way out.
    const std::vector<RemoteConnection*> connections = std::move(connections_);
    // Deleted here and not left to QObject's own clean-up of children, which runs only after lock_
    // and the other members are destroyed. Cutting the signals first keeps a closed signal from
    // calling remove() during the deletion.
    for (RemoteConnection* connection : connections) {
        connection->disconnect(this);
        delete connection;
    }
}

bool RemoteServer::listen(const ListenAddress& address, QString* error) {
    // Tested before the server binds, so a refused address is never opened, not even briefly.
    if (!address.address.isLoopback()) {
        if (error)
            *error = QStringLiteral("%1 is not a loopback address").arg(address.text());
        return false;
    }
    if (server_->listen(address.address, address.port))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(address.text(), server_->errorString());
    return false;
}

bool RemoteServer::isListening() const {
    return server_->isListening();
}

ListenAddress RemoteServer::address() const {
    ListenAddress address;
    address.address = server_->serverAddress();
    address.port = server_->serverPort();
    return address;
}

QString RemoteServer::summary() const {
    if (connections_.empty())
        return {};
    QString text = connections_.size() == 1
                       ? QStringLiteral("1 remote client")
                       : QStringLiteral("%1 remote clients").arg(connections_.size());
    // Holder 0 means that nobody has the lock; client ids start at 1.
    if (lock_.holder() != 0)
        text += QStringLiteral(", %1 holds the lock").arg(lock_.holderName());
    return text;
}

qint64 RemoteServer::bufferedBytes() const {
    qint64 bytes = 0;
    for (const RemoteConnection* connection : connections_)
        bytes += connection->bufferedBytes();
    return bytes;
}

void RemoteServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection())
        admit(socket);
}

void RemoteServer::admit(QTcpSocket* socket) {
    const QString peer =
        QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    // abort() drops the connection at once without waiting for unsent data. The socket is a child
    // of the QTcpServer, so without deleteLater() each refused one would stay in memory as long as
    // the server.
    auto refuse = [&](const QString& why) {
        emit logged(QStringLiteral("Remote connection from %1 refused: %2").arg(peer, why));
        socket->abort();
        socket->deleteLater();
    };
    // The ends are given as the peer sees them: its own address first, ours second.
    const std::optional<uint> owner =
        loopbackPeerOwner({socket->peerAddress(), socket->peerPort()},
                          {socket->localAddress(), socket->localPort()}, options_.procNet);
    if (!owner)
        return refuse(QStringLiteral("its user is not in the kernel's socket table"));
    if (*owner != options_.user)
        return refuse(QStringLiteral("it runs as uid %1, the program as uid %2")
                          .arg(*owner)
                          .arg(options_.user));
    // The new socket is not in the list yet, so with a limit of 64 the 65th connection is the
    // first to be refused.
    if (clientCount() >= options_.maxClients)
        return refuse(QStringLiteral("%1 clients are connected already").arg(clientCount()));

    // The callback counts when it is called, not now, and it captures this, so it must not be
    // called once the server is gone.
    auto* client = new RemoteClient(nextId_++, backend_, lock_, [this] { return clientCount(); });
    auto* connection = new RemoteConnection(socket, client, this);
    connections_.push_back(connection);
    const QString name = client->name();
    connect(client, &RemoteClient::traffic, this,
            [this, name](const QString& text, bool fromClient) {
                emit traffic(name, text, fromClient);
            });
    connect(connection, &RemoteConnection::closed, this,
            [this, connection] { remove(connection); });
    emit logged(QStringLiteral("%1 connected from %2").arg(name, peer));
    emit clientsChanged();
}

void RemoteServer::remove(RemoteConnection* connection) {
    const auto found = std::find(connections_.begin(), connections_.end(), connection);
    // A connection that is no longer listed is ignored, so a repeated closed signal does not log
    // or leave twice.
    if (found == connections_.end())
        return;
    // Erased before leave(), so that a lock change during it, passed on as clientsChanged, already
    // finds the count without this client.
    connections_.erase(found);
    connection->client().leave();
    emit logged(QStringLiteral("%1 left").arg(connection->client().name()));
    connection->disconnect(this);
    // Not from inside the socket's own signal.
    connection->deleteLater();
    emit clientsChanged();
}
