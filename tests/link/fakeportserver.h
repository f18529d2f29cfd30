// A serial device server played by the test on a loopback port: it takes
// one connection, answers the Telnet options and confirms the COM-PORT
// requests as Confirm says (by default with the value asked for), and keeps
// what it received.
#pragma once

#include "rfc2217.h"
#include "telnet.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <vector>

class FakePortServer : public QObject {
public:
    // What the server answers to a request; nullopt: nothing.
    using Confirm =
        std::function<std::optional<QByteArray>(std::uint8_t command, const QByteArray& value)>;

    explicit FakePortServer(bool rfc2217 = true) : rfc2217_(rfc2217) {
        decoder_.setBinary(true); // the client offers binary, and gets it
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* next = server_.nextPendingConnection()) {
                client_ = next;
                QObject::connect(next, &QTcpSocket::readyRead, this, [this, next] { read(next); });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(rfc2217_ ? "rfc2217" : "socket").arg(port());
    }
    bool connected() const {
        return client_ && client_->state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes) {
        if (client_)
            client_->write(bytes);
    }
    void dropClient() {
        if (client_)
            client_->disconnectFromHost();
    }

    // The server's answer to WILL COM-PORT-OPTION: DO, DONT, or nothing.
    enum class ComPortAnswer { Do, Dont, Silent };
    ComPortAnswer comPortAnswer = ComPortAnswer::Do;
    Confirm confirm = [](std::uint8_t, const QByteArray& value) {
        return std::optional<QByteArray>(value);
    };
    // Called with each COM-PORT request before it is answered.
    std::function<void(std::uint8_t command, const QByteArray& value)> onRequest;

    QByteArray raw;  // every byte received
    QByteArray data; // the data bytes among them
    std::vector<TelnetCommand> commands;

    // The COM-PORT requests received, as command byte and value.
    std::vector<std::pair<std::uint8_t, QByteArray>> requests() const {
        std::vector<std::pair<std::uint8_t, QByteArray>> out;
        for (const TelnetCommand& c : commands)
            if (c.verb == telnet::SB && c.option == telnet::OPTION_COM_PORT && !c.payload.isEmpty())
                out.emplace_back(static_cast<std::uint8_t>(c.payload[0]), c.payload.mid(1));
        return out;
    }

    static QByteArray reply(std::uint8_t command, const QByteArray& value) {
        return telnetSubnegotiation(telnet::OPTION_COM_PORT,
                                    QByteArray(1, static_cast<char>(command + rfc2217::SERVER)) +
                                        value);
    }

private:
    void read(QTcpSocket* socket) {
        const QByteArray bytes = socket->readAll();
        raw += bytes;
        if (!rfc2217_) {
            data += bytes;
            return;
        }
        std::vector<TelnetCommand> received;
        decoder_.feed(bytes, data, received);
        for (const TelnetCommand& c : received) {
            commands.push_back(c);
            if (c.verb == telnet::WILL && c.option == telnet::OPTION_COM_PORT &&
                comPortAnswer != ComPortAnswer::Silent)
                send(telnetNegotiation(
                    comPortAnswer == ComPortAnswer::Do ? telnet::DO : telnet::DONT, c.option));
            else if (c.verb == telnet::WILL && c.option == telnet::OPTION_BINARY)
                send(telnetNegotiation(telnet::DO, c.option));
            else if (c.verb == telnet::DO && c.option == telnet::OPTION_BINARY)
                send(telnetNegotiation(telnet::WILL, c.option));
            if (c.verb != telnet::SB || c.option != telnet::OPTION_COM_PORT || c.payload.isEmpty())
                continue;
            const auto command = static_cast<std::uint8_t>(c.payload[0]);
            const QByteArray value = c.payload.mid(1);
            if (onRequest)
                onRequest(command, value);
            if (const std::optional<QByteArray> answer = confirm(command, value))
                send(reply(command, *answer));
        }
        if (client_)
            client_->flush();
    }

    bool rfc2217_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    TelnetDecoder decoder_;
};
