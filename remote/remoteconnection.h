// A client's socket and its conversation. Memory stays bounded whatever the
// client does: the socket reads at most READ_BUFFER bytes ahead, lines are
// taken only while the conversation is free, and nothing more is read while
// more than OUTPUT_LIMIT bytes of answers wait for a client that does not
// read them; the kernel's window then holds the client back. A flood is
// handled a few lines per turn of the event loop, so the panel goes on.
//
// Thread rules: GUI thread.
#pragma once

#include "lineframer.h"

#include <QObject>
#include <QTimer>

class QTcpSocket;
class RemoteClient;

class RemoteConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 READ_BUFFER = 64 * 1024;
    static constexpr qint64 OUTPUT_LIMIT = 256 * 1024;
    static constexpr int LINES_PER_TURN = 16;

    // Takes both; Socket is connected.
    RemoteConnection(QTcpSocket* socket, RemoteClient* client, QObject* parent = nullptr);
    ~RemoteConnection() override;
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    RemoteClient& client() { return *client_; }
    // "127.0.0.1:51234"
    QString peer() const;
    // Bytes held for this client: read and not yet handled, and answers not
    // yet taken by the system.
    qint64 bufferedBytes() const;

signals:
    // The client has gone; the connection may be deleted.
    void closed();

private:
    void pump();

    QTcpSocket* socket_;
    RemoteClient* client_;
    LineFramer framer_;
    QTimer nextTurn_;
    bool pumping_ = false;
};
