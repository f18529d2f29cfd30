/*
 * Feeds socket bytes through the framer to the client line by line, and writes its replies back
 * with a line end. pump() does the reading and stops while the client is busy or too much output
 * waits. New data, written output and ready() start it again, the last through a zero timer so
 * that it runs from the event loop.
 */
#include "remoteconnection.h"

#include "remoteclient.h"

#include <QTcpSocket>

namespace {
constexpr qint64 READ_CHUNK = 4096;
}

RemoteConnection::RemoteConnection(QTcpSocket* socket, RemoteClient* client, QObject* parent)
    : QObject(parent), socket_(socket), client_(client) {
    socket_->setParent(this);
    client_->setParent(this);
    socket_->setReadBufferSize(READ_BUFFER);
    nextTurn_.setSingleShot(true);
    nextTurn_.setInterval(0);
    connect(&nextTurn_, &QTimer::timeout, this, &RemoteConnection::pump);
    connect(socket_, &QTcpSocket::readyRead, this, &RemoteConnection::pump);
    connect(socket_, &QTcpSocket::bytesWritten, this, &RemoteConnection::pump);
    connect(socket_, &QTcpSocket::disconnected, this, &RemoteConnection::closed);
    connect(client_, &RemoteClient::ready, this, [this] { nextTurn_.start(); });
    connect(client_, &RemoteClient::reply, this, [this](const QByteArray& line) {
        if (socket_->state() == QAbstractSocket::ConnectedState)
            socket_->write(line + '\n');
    });
    // Lines that came with the connection.
    nextTurn_.start();
}

RemoteConnection::~RemoteConnection() {
    // Destroying an open socket can emit disconnected(), which must not reach this half-destroyed
    // object.
    socket_->disconnect(this);
    // The conversation first: it lets go of the lock and the polling while
    // the server still stands.
    delete client_;
    client_ = nullptr;
}

QString RemoteConnection::peer() const {
    return QStringLiteral("%1:%2").arg(socket_->peerAddress().toString()).arg(socket_->peerPort());
}

qint64 RemoteConnection::bufferedBytes() const {
    return framer_.held() + socket_->bytesAvailable() + socket_->bytesToWrite();
}

void RemoteConnection::pump() {
    // A reply written inside handleLine() could lead back here; a nested run would take lines out
    // of turn.
    if (pumping_ || !client_)
        return;
    pumping_ = true;
    int handled = 0;
    while (!client_->busy() && socket_->bytesToWrite() < OUTPUT_LIMIT) {
        // 40 waiting lines take three turns: 16, 16 and 8.
        if (handled == LINES_PER_TURN) {
            nextTurn_.start();
            break;
        }
        std::optional<LineFramer::Line> line = framer_.takeLine();
        if (!line) {
            if (socket_->bytesAvailable() <= 0)
                break;
            framer_.feed(socket_->read(READ_CHUNK));
            continue;
        }
        ++handled;
        client_->handleLine(*line);
    }
    pumping_ = false;
}
