/*
 * Carries a serial line over TCP as a QIODevice, either raw or with RFC 2217 control through
 * Telnet. start() connects, a negotiation or a short settling follows, and becomeReady() opens the
 * device; settled() goes out when becomeReady() or fail() ends that phase. Received bytes pass
 * from socketReadable() into received_, where readData() takes them; written bytes go out through
 * sendWire(), or wait in held_ while the server has suspended the flow. One timer serves the
 * phases in turn, and state_ decides what its expiry means. start() acts only in Idle and close()
 * leaves Failed.
 */
#include "netport.h"

#include <QStringList>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// What the program calls itself when a server asks (SIGNATURE).
const QByteArray SIGNATURE_TEXT = QByteArrayLiteral("TEZ Control");
// Of what a server says before it closes during the open, the start.
constexpr qsizetype SAID_LIMIT = 200;

QString joined(const std::vector<QString>& parts) {
    QStringList list;
    for (const QString& part : parts)
        list << part;
    return list.join(QStringLiteral(", "));
}

// Printable text of what a server said, for a message.
QString saidText(const QByteArray& said) {
    // A run of unprintable bytes becomes one blank: "Port\r\nin use" gives "Port in use".
    QString text;
    for (const char c : said) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F)
            text += QLatin1Char(c);
        else if (!text.endsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
    }
    return text.simplified();
}

} // namespace

NetPort::NetPort(const NetPortAddress& address, const TezLineSettings& settings, bool lineErrors,
                 QObject* parent)
    : QIODevice(parent), address_(address), settings_(settings), lineErrors_(lineErrors) {
    // One deadline per phase: start() arms it for the connect, connected() arms it again for what
    // follows.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { timedOut(); });
}

// The socket is a child, deleted only by the base destructor when this class's members are gone;
// close() detaches it while they still exist.
NetPort::~NetPort() {
    close();
}

// Reuse names the local end to bind before connecting; port 0 leaves the choice to the system.
void NetPort::start(const Endpoint& reuse) {
    if (state_ != State::Idle)
        return;
    reuse_ = reuse;
    state_ = State::Connecting;
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] { connected(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { socketReadable(); });
    // A lost connection can raise both signals. Handling the first detaches the socket from this
    // object, so the loss is reported once.
    connect(socket_, &QTcpSocket::disconnected, this, [this] { socketGone(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { socketGone(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this](qint64 n) { emit bytesWritten(n); });
    // A failed bind clears reuse_, so socketGone() does not blame a later address error on the
    // reuse and start over.
    if (reuse_.port != 0 &&
        !socket_->bind(reuse_.address, reuse_.port,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        reuse_ = {};
    // The host name is looked up on Qt's lookup thread, not here.
    socket_->connectToHost(address_.host, address_.port);
    // The limit covers the name lookup and the connect together.
    timer_.start(CONNECT_TIMEOUT_MS);
}

QString NetPort::progressText() const {
    switch (state_) {
    case State::Connecting:
        return "connecting to " + server();
    case State::Negotiating:
        return "setting up the line at " + server();
    default:
        return {};
    }
}

// Gives -1 without a socket and also while Qt has no descriptor for it; sendWire() and close()
// test for that.
int NetPort::socketHandle() const {
    return socket_ ? static_cast<int>(socket_->socketDescriptor()) : -1;
}

// Makes a dead peer show up as an error: keepalive probes watch an idle connection,
// TCP_USER_TIMEOUT (in milliseconds, the others in seconds) watches sent data that is never
// acknowledged. Low delay keeps short commands from being held back to be joined with later ones.
// Needs the connected socket's descriptor.
void NetPort::setSocketOptions() {
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = socketHandle();
    const int idle = KEEPALIVE_IDLE_S;
    const int interval = KEEPALIVE_INTERVAL_S;
    const int count = KEEPALIVE_COUNT;
    const unsigned userTimeout = USER_TIMEOUT_MS;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

void NetPort::connected() {
    localEnd_ = {socket_->localAddress(), socket_->localPort()};
    setSocketOptions();
    // A raw port has nothing to negotiate. It stays in Negotiating for the settling time, so that
    // what the server sends at once is not taken as data of the line.
    if (!rfc2217()) {
        state_ = State::Negotiating;
        timer_.start(RAW_SETTLE_MS);
        return;
    }
    state_ = State::Negotiating;
    timer_.start(NEGOTIATION_TIMEOUT_MS);
    using namespace telnet;
    // Telnet agrees an option for each direction on its own, so binary is both offered and asked
    // for. The asked marks let negotiation() know the server's reply as an answer, which must not
    // be answered again.
    QByteArray offer;
    for (const std::uint8_t option : {OPTION_COM_PORT, OPTION_BINARY}) {
        oursAsked_[option] = true;
        offer += telnetNegotiation(WILL, option);
    }
    for (const std::uint8_t option : {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD}) {
        theirsAsked_[option] = true;
        offer += telnetNegotiation(DO, option);
    }
    sendWire(offer);
}

void NetPort::timedOut() {
    if (state_ == State::Connecting) {
        fail(server() +
                 QStringLiteral(" did not answer within %1 s").arg(CONNECT_TIMEOUT_MS / 1000),
             true);
    } else if (state_ == State::Negotiating) {
        // For a raw port the expiry is the normal end of settling; for RFC 2217 checkNegotiated()
        // decides whether the answers so far are enough.
        if (rfc2217())
            checkNegotiated(true);
        else
            becomeReady();
    }
}

// Ends an opening that did not succeed. The reason is set before close(), which would otherwise
// fill in its own, and settled() goes last so that its receiver finds the final state.
// WaitingHelps is true for a server that does not answer, false for one that refuses RFC 2217.
void NetPort::fail(const QString& why, bool waitingHelps) {
    if (state_ == State::Failed)
        return;
    timer_.stop();
    state_ = State::Failed;
    failure_ = why;
    waitingHelps_ = waitingHelps;
    close();
    emit settled();
}

void NetPort::becomeReady() {
    timer_.stop();
    // What came before the purge (or the settling) belongs to an earlier
    // session of the line.
    received_.clear();
    saidBeforeReady_.clear();
    confirmations_.clear();
    state_ = State::Ready;
    // The base class lets reads and writes through only once it is open. Unbuffered keeps it from
    // reading ahead into a buffer of its own beside received_.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    emit settled();
}

// The end of a port in use, told by hungUp() rather than settled(). The old state is read first
// because the next line overwrites it.
void NetPort::hangUp(const QString& why) {
    const bool wasReady = state_ == State::Ready;
    state_ = State::Failed;
    failure_ = why;
    waitingHelps_ = true;
    close();
    if (wasReady)
        emit hungUp(why);
}

// Reads the socket, so it must run before close() drops it.
QString NetPort::socketErrorText() const {
    switch (socket_->error()) {
    case QAbstractSocket::HostNotFoundError:
        return "the host " + address_.host + " is not known";
    case QAbstractSocket::ConnectionRefusedError:
        return server() + " refused the connection";
    case QAbstractSocket::RemoteHostClosedError:
        return server() + " closed the connection";
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return server() + " stopped answering (" + socket_->errorString() + ")";
    default:
        return server() + ": " + socket_->errorString();
    }
}

void NetPort::socketGone() {
    if (!socket_ || state_ == State::Failed || state_ == State::Idle)
        return;
    // What the server said before it closed may not have been read yet
    // ("Port already in use").
    if (socket_->bytesAvailable() > 0) {
        socketReadable();
        // The last bytes can end the port themselves, for example with a refusal of COM-PORT; the
        // reason is then already set.
        if (!socket_ || state_ == State::Failed)
            return;
    }
    const QAbstractSocket::SocketError error = socket_->error();
    // A connect from the local port of a connection the system still
    // remembers is refused by the system itself: try a fresh port.
    if (state_ == State::Connecting && reuse_.port != 0 &&
        (error == QAbstractSocket::AddressInUseError ||
         error == QAbstractSocket::SocketAddressNotAvailableError)) {
        // Detached first, so that late signals of the old socket do not disturb the new try. Idle
        // lets start() run again, and the empty endpoint keeps this from happening twice.
        socket_->disconnect(this);
        socket_->deleteLater();
        socket_ = nullptr;
        state_ = State::Idle;
        start({});
        return;
    }
    // UnknownSocketError is also what Qt reports when no error has occurred, so an unconnected
    // socket with it was simply closed.
    QString why = socket_->state() == QAbstractSocket::UnconnectedState &&
                          error == QAbstractSocket::UnknownSocketError
                      ? server() + " closed the connection"
                      : socketErrorText();
    // Tells a connection that went silent from one the server closed or refused. Set before
    // hangUp() and fail(), so it stands when their signals go out.
    endedWithoutClose_ =
        error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::NetworkError;
    if (state_ == State::Ready) {
        hangUp(why);
        return;
    }
    // A server that says "Port already in use" and closes gets those words, in quotes, at the end
    // of the reason.
    const QString said = saidText(saidBeforeReady_);
    if (!said.isEmpty())
        why += ": \"" + said + "\"";
    fail(why, true);
}

// Can be called in every state and repeatedly. A reason already set by fail() or hangUp() is kept,
// and neither settled() nor hungUp() is emitted here.
void NetPort::close() {
    if (socket_) {
        const int fd = socketHandle();
        // The guard process holds a copy of the socket: a close alone
        // would leave the connection open for as long as the guard lives.
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        // Detached before abort(), whose disconnected() would otherwise run socketGone() in the
        // middle of the close. The deletion is put off because this may be running inside one of
        // the socket's own signals.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    timer_.stop();
    if (state_ != State::Failed)
        state_ = State::Failed;
    if (failure_.isEmpty())
        failure_ = server() + " closed";
    received_.clear();
    held_.clear();
    // The base class is open only if becomeReady() was reached.
    if (isOpen())
        QIODevice::close();
}

// ------------------------------------------------------------- receive

void NetPort::socketReadable() {
    if (!socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty())
        return;
    if (!rfc2217()) {
        takeData(bytes);
        return;
    }
    QByteArray data;
    std::vector<TelnetCommand> commands;
    decoder_.feed(bytes, data, commands);
    // In order: data that came before the purge's confirmation is dropped,
    // what came after it is the line's.
    qsizetype taken = 0;
    for (const TelnetCommand& command : commands) {
        // With 10 data bytes and the purge's confirmation at dataBefore 4, bytes 0 to 3 are handed
        // over while still negotiating; the confirmation makes the port ready, and bytes 4 to 9
        // become data of the line.
        takeData(data.mid(taken, command.dataBefore - taken));
        taken = command.dataBefore;
        if (command.verb == telnet::SB) {
            if (command.option == telnet::OPTION_COM_PORT)
                subnegotiation(command.payload);
        } else {
            negotiation(command);
        }
        // A command can fail the port; the data after it must not be taken any more.
        if (state_ == State::Failed)
            return;
    }
    takeData(data.mid(taken));
}

void NetPort::takeData(const QByteArray& data) {
    if (data.isEmpty())
        return;
    if (state_ != State::Ready) {
        // Only the start is kept, for the failure message: with 150 bytes held, a piece of 80 adds
        // 50.
        if (saidBeforeReady_.size() < SAID_LIMIT)
            saidBeforeReady_ += data.left(SAID_LIMIT - saidBeforeReady_.size());
        return;
    }
    received_ += data;
    emit readyRead();
}

qint64 NetPort::bytesAvailable() const {
    return received_.size();
}

qint64 NetPort::readData(char* data, qint64 maxSize) {
    // An empty buffer gives 0, which tells QIODevice that nothing is there at present; -1 would
    // mean an error or the end.
    const qint64 n = std::min<qint64>(maxSize, received_.size());
    std::memcpy(data, received_.constData(), static_cast<std::size_t>(n));
    received_.remove(0, n);
    return n;
}

void NetPort::purgeInput() {
    // Clears what has arrived here and asks the server to drop what it still holds. The request
    // bypasses sendRequest(), so no confirmation is awaited.
    received_.clear();
    if (rfc2217() && state_ == State::Ready)
        sendWire(rfc2217PurgeRequest(rfc2217::PURGE_RECEIVED).wire());
}

// ------------------------------------------------------------- transmit

qint64 NetPort::writeData(const char* data, qint64 size) {
    if (state_ != State::Ready)
        return -1;
    // Wraps the caller's buffer without copying it, so it is good only during this call.
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    const QByteArray wire = rfc2217() ? telnetEscape(bytes, ours_[telnet::OPTION_BINARY]) : bytes;
    if (suspended_)
        held_ += wire;
    else
        sendWire(wire);
    // The caller's count, not the escaped one: 5 bytes with one 0xFF and no CR go out as 6,
    // because Telnet doubles 0xFF, and still report 5.
    return size;
}

qint64 NetPort::bytesToWrite() const {
    // Held bytes count too, so a suspended line does not look drained.
    return (socket_ ? socket_->bytesToWrite() : 0) + held_.size();
}

void NetPort::sendWire(const QByteArray& wire) {
    if (!socket_)
        return;
    // Straight to the socket while Qt holds nothing back: its own write
    // waits for the next turn of the event loop.
    qsizetype done = 0;
    const int fd = socketHandle();
    // Allowed only while Qt's buffer is empty; otherwise these bytes would overtake the ones
    // waiting there.
    if (socket_->bytesToWrite() == 0 && fd >= 0) {
        while (done < wire.size()) {
            // MSG_DONTWAIT keeps a full socket from blocking the thread, MSG_NOSIGNAL keeps a
            // closed one from raising SIGPIPE.
            const ssize_t n =
                ::send(fd, wire.constData() + done, static_cast<std::size_t>(wire.size() - done),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                done += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // full, or gone: Qt's write reports it
        }
    }
    // Qt takes the rest: if the system accepted 60 of 100 bytes, the last 40 go here.
    if (done < wire.size())
        socket_->write(wire.constData() + done, wire.size() - done);
}

void NetPort::sendRequest(const Rfc2217Request& request) {
    // Noted before it goes, since subnegotiation() matches the server's answer against this list.
    confirmations_.sent(request);
    sendWire(request.wire());
}

void NetPort::applySettings(const TezLineSettings& settings) {
    const TezLineSettings before = settings_;
    settings_ = settings;
    if (!rfc2217() || state_ != State::Ready)
        return;
    // Only the differences go out. A refusal arrives later in subnegotiation() and becomes note_;
    // the port stays open.
    for (const Rfc2217Request& request : rfc2217ChangedRequests(before, settings))
        sendRequest(request);
}

// ------------------------------------------------------------- Telnet

void NetPort::negotiation(const TelnetCommand& command) {
    using namespace telnet;
    const std::uint8_t option = command.option;
    // weDo holds the options this side performs, theyMay those the server may perform. For these,
    // a reply goes out only when the server starts a change, which keeps the two sides from
    // answering each other without end.
    const bool weDo =
        option == OPTION_COM_PORT || option == OPTION_BINARY || option == OPTION_SUPPRESS_GO_AHEAD;
    const bool theyMay = option == OPTION_BINARY || option == OPTION_SUPPRESS_GO_AHEAD;
    switch (command.verb) {
    case DO:
        if (!weDo) {
            sendWire(telnetNegotiation(WONT, option));
        } else if (!ours_[option]) {
            ours_[option] = true;
            // DO for binary answers our offer and gets no reply; DO for suppress-go-ahead, which
            // connected() does not offer for our side, gets WILL.
            if (!oursAsked_[option])
                sendWire(telnetNegotiation(WILL, option));
        }
        oursAsked_[option] = false;
        // The first DO for COM-PORT opens the way for the settings, which checkNegotiated() then
        // sends; a repeated one changes nothing.
        if (option == OPTION_COM_PORT && !comPortTaken_) {
            comPortTaken_ = true;
            checkNegotiated(false);
        }
        break;
    case DONT:
        if (ours_[option] && !oursAsked_[option])
            sendWire(telnetNegotiation(WONT, option));
        ours_[option] = false;
        oursAsked_[option] = false;
        if (option == OPTION_COM_PORT)
            fail(server() +
                     " does not offer RFC 2217 (it refused the COM-PORT option); for a "
                     "raw TCP port use socket://" +
                     address_.hostAndPort(),
                 false);
        break;
    case WILL:
        if (!theyMay) {
            // Refused once per option, so a server repeating its WILL gets no second DONT.
            if (!theirsRefused_[option])
                sendWire(telnetNegotiation(DONT, option));
            theirsRefused_[option] = true;
        } else if (!theirs_[option]) {
            theirs_[option] = true;
            if (!theirsAsked_[option])
                sendWire(telnetNegotiation(DO, option));
        }
        theirsAsked_[option] = false;
        break;
    case WONT:
        if (theirs_[option] && !theirsAsked_[option])
            sendWire(telnetNegotiation(DONT, option));
        theirs_[option] = false;
        theirsAsked_[option] = false;
        break;
    default:
        break;
    }
    // How incoming bytes are decoded depends on binary in the server's direction, so the decoder
    // is told after each verb.
    decoder_.setBinary(theirs_[OPTION_BINARY]);
}

void NetPort::subnegotiation(const QByteArray& payload) {
    using namespace rfc2217;
    if (payload.isEmpty())
        return;
    // The first byte is the COM-PORT command, the rest its value.
    const auto code = static_cast<std::uint8_t>(payload[0]);
    const QByteArray value = payload.mid(1);
    if (code == SIGNATURE) {
        // The server asks who we are.
        if (value.isEmpty())
            sendWire(
                telnetSubnegotiation(telnet::OPTION_COM_PORT,
                                     QByteArray(1, static_cast<char>(SIGNATURE)) + SIGNATURE_TEXT));
        return;
    }
    if (code < SERVER)
        return;
    // RFC 2217 answers a command with its own code plus an offset; taking it off gives the code
    // the request was sent with, so 101 answers command 1.
    const std::uint8_t command = code - SERVER;
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    switch (command) {
    case SIGNATURE:
        return;
    case NOTIFY_LINESTATE:
        if (first & LINE_ERRORS)
            emit lineErrorsReported(first & LINE_ERRORS);
        return;
    case NOTIFY_MODEMSTATE: {
        const int status = first & MODEM_LINES;
        // The first report has nothing to compare with, so the lines set in it count as changed.
        // Later ones are compared bit by bit: masked status 0x30 followed by 0x10 gives 0x20.
        const int changed = modemStatus_ < 0 ? status : (status ^ modemStatus_);
        modemStatus_ = status;
        if (changed)
            emit modemStatusChanged(status, changed);
        return;
    }
    case FLOWCONTROL_SUSPEND:
        suspended_ = true;
        return;
    case FLOWCONTROL_RESUME:
        suspended_ = false;
        // Emptied as it is sent, so the held bytes go out once, in the order they were written.
        if (!held_.isEmpty())
            sendWire(std::exchange(held_, QByteArray()));
        return;
    default:
        break;
    }
    if (!confirmations_.confirmed(command, value))
        return; // a report of the server's own, not an answer
    // While negotiating, each answer may be the last one awaited. Afterwards it belongs to a
    // changed setting, and a refusal is only noted.
    if (state_ == State::Negotiating) {
        checkNegotiated(false);
    } else if (!confirmations_.refusals().empty()) {
        note_ = server() + " refused " + joined(confirmations_.refusals());
        confirmations_.clear();
    }
}

// Takes the RFC 2217 opening forward, called after each answer and by the timer with TimeIsUp set.
// COM-PORT must be taken up first, then the requests go out together, then the answers are
// awaited. Once time is up it waits no longer and ends in fail() or becomeReady().
void NetPort::checkNegotiated(bool timeIsUp) {
    if (state_ != State::Negotiating)
        return;
    if (!comPortTaken_) {
        if (timeIsUp)
            fail(server() +
                     QStringLiteral(" did not take up RFC 2217 within %1 s; for a raw TCP port "
                                    "use socket://")
                         .arg(NEGOTIATION_TIMEOUT_MS / 1000) +
                     address_.hostAndPort(),
                 false);
        return;
    }
    if (!settingsSent_) {
        // The timer is not started again, so one limit covers both the option and the settings.
        settingsSent_ = true;
        for (const Rfc2217Request& request : rfc2217SettingRequests(settings_))
            sendRequest(request);
        if (lineErrors_)
            sendRequest(rfc2217LineStateMaskRequest(rfc2217::LINE_ERRORS));
        // Last: the server confirms in order, so once the purge is
        // confirmed every request before it has had its answer.
        sendRequest(rfc2217PurgeRequest());
        return;
    }
    if (!timeIsUp && confirmations_.waiting(false))
        return;
    if (!confirmations_.refusals().empty()) {
        fail(server() + " refused " + joined(confirmations_.refusals()), false);
        return;
    }
    std::vector<QString> missing = confirmations_.unconfirmed(false);
    // The purge alone may stay unconfirmed: it is found by its text and taken off the list, so
    // such a server is still accepted when the time is up.
    const QString purge = rfc2217PurgeRequest().what;
    missing.erase(std::remove(missing.begin(), missing.end(), purge), missing.end());
    if (!missing.empty()) {
        fail(server() + " did not confirm " + joined(missing) +
                 QStringLiteral(" within %1 s").arg(NEGOTIATION_TIMEOUT_MS / 1000),
             false);
        return;
    }
    // Read before becomeReady() clears the confirmations. What is missing here costs only a note,
    // while a missing setting above fails the opening.
    const std::vector<QString> lines = confirmations_.unconfirmed(true);
    if (!lines.empty())
        note_ = server() + " does not confirm " + joined(lines) +
                ": the link goes on without line states";
    becomeReady();
}
