// Network serial ports, side by side in one run: the answer round trip of
// "*idn?" to tez-sim through Debian's ser2net over RFC 2217 and raw TCP,
// against the same pseudo-terminal opened locally, each through ComPort and
// beside a bare floor (QSerialPort on the pty, a blocking socket on the raw
// port); the share of the 60 ms polling tick that takes; and how long a
// connection whose network is cut (the loopback set down: packets vanish,
// nothing is closed) takes to be found dead, idle and while polling.
//
// It runs in a network namespace of its own, so setting the loopback down
// touches nothing else on the machine.
//
//   netserial_bench [queries-per-round] [rounds]
#include "answermatcher.h"
#include "comport.h"
#include "privatenetwork.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const QByteArray QUERY = "*idn?\n";

struct Figures {
    std::vector<double> ms;
    double percentile(double p) {
        if (ms.empty())
            return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
    }
};

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Opens Port (a network port takes a few tries while it connects).
bool openPort(ComPort& port) {
    return waitUntil(
        [&] {
            try {
                port.setOpen(true);
            } catch (const ComPortError& e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            return port.open();
        },
        10000);
}

// One query after another through ComPort in line mode, each as soon as the
// previous answer is in: the line's own round trip.
void comPortRound(int com, int queries, Figures& figures) {
    ComPort port;
    port.setPort(com);
    port.setBaudrate(19200);
    port.setLineEnd("\r\n");
    port.setLineMode(true);
    bool answered = false;
    port.setOnDataAvailable([&](ComPort* p) {
        p->receiveStr();
        answered = true;
    });
    if (!openPort(port)) {
        std::fprintf(stderr, "COM%d does not open\n", com);
        std::exit(1);
    }
    QElapsedTimer clock;
    for (int i = -10; i < queries; ++i) {
        answered = false;
        clock.start();
        port.sendStr(QUERY);
        if (!waitUntil([&] { return answered; }, 2000)) {
            std::fprintf(stderr, "COM%d: no answer\n", com);
            std::exit(1);
        }
        if (i >= 0) // the first few warm the line up
            figures.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
}

void bareSerialRound(const QString& device, int queries, Figures& figures) {
    QSerialPort port(device);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "%s does not open\n", qPrintable(device));
        std::exit(1);
    }
    port.setBaudRate(19200);
    QByteArray got;
    QElapsedTimer clock;
    for (int i = -10; i < queries; ++i) {
        got.clear();
        clock.start();
        port.write(QUERY);
        port.flush();
        waitUntil(
            [&] {
                got += port.readAll();
                return got.endsWith("\r\n");
            },
            2000);
        if (i >= 0)
            figures.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
}

// A blocking socket on the raw port: the least a client can do.
void bareSocketRound(int tcpPort, int queries, Figures& figures) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    char buffer[256];
    QElapsedTimer clock;
    for (int i = -10; i < queries; ++i) {
        std::string got;
        clock.start();
        if (::send(fd, QUERY.constData(), static_cast<std::size_t>(QUERY.size()), 0) < 0)
            std::exit(1);
        while (got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                std::fprintf(stderr, "raw socket: connection ended\n");
                std::exit(1);
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        if (i >= 0)
            figures.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    ::close(fd);
}

// Seconds from the cut until the port reports its hang-up; Polling sends
// the query every tick meanwhile, as the polling does.
double secondsToFindDead(int com, bool polling) {
    ComPort port;
    port.setPort(com);
    port.setBaudrate(19200);
    port.setLineEnd("\r\n");
    port.setLineMode(true);
    port.setOnDataAvailable([](ComPort* p) { p->receiveStr(); });
    bool dead = false;
    port.setOnError([&](ComPort*, std::uint32_t e) { dead = dead || (e & ComPort::CE_HANGUP); });
    if (!openPort(port))
        std::exit(1);
    QTimer tick;
    tick.setInterval(AnswerMatcher::TICK_MS);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (port.open())
            port.sendStr(QUERY);
    });
    if (polling)
        tick.start();
    waitUntil([] { return false; }, 500);
    QElapsedTimer clock;
    clock.start();
    tezSetLoopbackUp(false);
    const bool found = waitUntil([&] { return dead; }, 60000);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    tezSetLoopbackUp(true);
    return found ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!tezEnterPrivateNetwork(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    QCoreApplication app(argc, argv);
    const int queries = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir simDir;
    SimProcessOptions options;
    options.model = "3p";
    options.meterCom = 0;
    options.portDir = simDir.path().toStdString();
    SimProcess sim(options);
    if (!sim.running()) {
        std::fprintf(stderr, "%s\n", sim.error().c_str());
        return 1;
    }
    Ser2netProcess server(sim.sourcePath());
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    QTemporaryDir ports;
    qputenv("TEZ_PORT_DIR", QFile::encodeName(ports.path()));
    QFile::link(QString::fromStdString(sim.sourcePath()), ports.filePath("COM1"));
    QFile::link(QString::fromStdString(server.rfc2217Url()), ports.filePath("COM2"));
    QFile::link(QString::fromStdString(server.rawUrl()), ports.filePath("COM3"));
    const QString device = QFileInfo(QString::fromStdString(sim.sourcePath())).canonicalFilePath();

    // Interleaved rounds, so a slow moment of the machine meets each alike.
    // One connection to the device at a time: ser2net opens it per client.
    std::map<std::string, Figures> figures;
    const std::vector<std::pair<std::string, std::function<void(Figures&)>>> candidates{
        {"local pty, ComPort", [&](Figures& f) { comPortRound(1, queries, f); }},
        {"local pty, bare QSerialPort", [&](Figures& f) { bareSerialRound(device, queries, f); }},
        {"RFC 2217 via ser2net, ComPort", [&](Figures& f) { comPortRound(2, queries, f); }},
        {"raw TCP via ser2net, ComPort", [&](Figures& f) { comPortRound(3, queries, f); }},
        {"raw TCP via ser2net, bare socket",
         [&](Figures& f) { bareSocketRound(server.rawPort(), queries, f); }},
    };
    for (int round = 0; round < rounds; ++round)
        for (const auto& [name, run] : candidates) {
            run(figures[name]);
            waitUntil([] { return false; }, 100); // ser2net lets go of the device
        }

    std::printf("Answer round trip of *idn? to tez-sim, %d rounds of %d queries (ms):\n", rounds,
                queries);
    std::printf("  %-34s %8s %8s %14s\n", "", "median", "p99", "of 60 ms tick");
    std::map<std::string, double> median;
    for (const auto& [name, run] : candidates) {
        Figures& f = figures[name];
        median[name] = f.percentile(0.5);
        const double p99 = f.percentile(0.99);
        std::printf("  %-34s %8.3f %8.3f %13.1f%%\n", name.c_str(), median[name], p99,
                    100.0 * median[name] / AnswerMatcher::TICK_MS);
    }
    std::printf("  ComPort / floor: local %.2fx, raw TCP %.2fx; RFC 2217 / raw TCP %.2fx\n",
                median["local pty, ComPort"] / median["local pty, bare QSerialPort"],
                median["raw TCP via ser2net, ComPort"] / median["raw TCP via ser2net, bare socket"],
                median["RFC 2217 via ser2net, ComPort"] / median["raw TCP via ser2net, ComPort"]);

    std::printf("A cut connection found dead after (target <= 10 s):\n");
    for (const auto& [com, name] : {std::pair{2, "RFC 2217"}, std::pair{3, "raw TCP"}})
        for (const bool polling : {false, true}) {
            // A fresh server: the session the cut left behind goes with it.
            server.stop();
            server.start();
            std::printf("  %-9s %-8s %5.1f s\n", name, polling ? "polling" : "idle",
                        secondsToFindDead(com, polling));
        }
    return 0;
}
