// The SCPI socket's figures against tez-sim (three-phase, answering at
// once), side by side in one run: a query's round trip through the socket
// beside the same query sent on the link directly, with the panel's polling
// running and with it held; the queries per second one client gets with the
// polling held; and the program's CPU and memory with 20 idle clients
// beside none. The server, its backend and the controller are the ones
// --serve runs; the client is a plain blocking socket on a thread of its own.
//
//   remote_bench [QUERIES]
#include "benchwait.h"
#include "clock.h"
#include "controllerbackend.h"
#include "headlessrun.h"
#include "link.h"
#include "remoteserver.h"
#include "session.h"
#include "sourcecontroller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// A script's end of the socket, blocking.
class Client {
public:
    explicit Client(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool ok() const { return ok_; }

    std::string ask(const std::string& line) {
        const std::string out = line + "\n";
        if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size()))
            return {};
        std::string answer;
        char c = 0;
        while (::recv(fd_, &c, 1, 0) == 1 && c != '\n')
            answer += c;
        return answer;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

struct Figures {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return {};
    auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    return {at(0.5), at(0.95), ms.back()};
}

void print(const char* what, const Figures& f) {
    std::printf("  %-44s p50 %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, f.p50, f.p95, f.max);
}

// Runs Work on a thread of its own while this thread's event loop serves.
template <class F> void onClientThread(F work) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done.store(true);
    });
    waitFor([&] { return done.load(); }, 600000, 1);
    thread.join();
}

// Round trips through the socket, one query after the other.
std::vector<double> socketRoundTrips(quint16 port, int count) {
    std::vector<double> ms;
    onClientThread([&] {
        Client client(port);
        for (int i = 0; i < count && client.ok(); ++i) {
            const auto start = Steady::now();
            if (client.ask("meas:volt?").empty())
                std::fprintf(stderr, "no answer\n");
            ms.push_back(msSince(start));
        }
    });
    return ms;
}

// The same query on the session's link, next to the polling.
std::vector<double> linkRoundTrips(Link& link, int count) {
    std::vector<double> ms;
    QObject context;
    int left = count;
    Steady::time_point start;
    std::function<void()> next = [&] {
        start = Steady::now();
        link.askWhenFree("meas:volt?\n", &context, [&](const LinkAnswer&) {
            ms.push_back(msSince(start));
            if (--left > 0)
                next();
        });
    };
    next();
    waitFor([&] { return left <= 0; }, 600000, 1);
    return ms;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds per minute of this process over Seconds of serving.
double cpuPerMinute(int seconds) {
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitFor([] { return false; }, seconds * 1000);
    return (cpuSeconds() - before) * 60000.0 / static_cast<double>(wall.elapsed());
}

// The figures against one tez-sim answering DelayMs late (0: at once; 30:
// about what a source at 19200 baud takes), the idle clients' cost when
// IdleClients.
int measure(int queries, int delayMs, bool idleClients) {
    QTemporaryDir work;
    const QString portDir = work.path() + "/ports";
    QDir().mkpath(portDir);
    qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", work.path().toLocal8Bit());
    QDir::setCurrent(work.path());
    QProcess sim;
    sim.setProgram(TEZ_BINARY_DIR "/sim/tez-sim");
    QStringList simArguments{"--port-dir",  portDir, "--com",   "2",
                             "--meter-com", "0",     "--model", "3p"};
    if (delayMs > 0)
        simArguments << "--delay" << QString::number(delayMs);
    sim.setArguments(simArguments);
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setStandardErrorFile(QProcess::nullDevice());
    qint64 simPid = 0;
    if (!sim.startDetached(&simPid) ||
        !waitFor([&] { return QFile::exists(portDir + "/COM2"); }, 10000)) {
        std::fprintf(stderr, "tez-sim did not start\n");
        return 2;
    }
    struct SimStopper {
        qint64 pid;
        // Gone before its port directory is removed.
        ~SimStopper() {
            kill(static_cast<pid_t>(pid), SIGTERM);
            for (int i = 0; i < 200 && kill(static_cast<pid_t>(pid), 0) == 0; ++i)
                usleep(10000);
        }
    } simStopper{simPid};

    Session session(systemClock(), {});
    QString errText;
    QTextStream err(&errText);
    SourceModel model;
    SourceController controller(session, model);
    try {
        connectSource(session, "TEZCON.cfg", 5, err);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no source: %s\n", e.what());
        return 2;
    }
    controller.connectSource();
    ControllerBackend backend(controller);
    RemoteServer server(backend);
    if (!server.listen(ListenAddress{})) {
        std::fprintf(stderr, "cannot listen\n");
        return 2;
    }
    const quint16 port = server.address().port;
    if (!waitFor([&] { return model.threePhase() && controller.cycleSeconds() > 0; }, 20000)) {
        std::fprintf(stderr, "no three-phase polling\n");
        return 2;
    }

    std::printf("%d queries \"meas:volt?\" each, tez-sim three-phase answering %s:\n", queries,
                delayMs > 0 ? qPrintable(QStringLiteral("%1 ms late").arg(delayMs)) : "at once");
    std::printf("round trip, polling running (cycle %.2f s):\n", controller.cycleSeconds());
    print("through the SCPI socket", figures(socketRoundTrips(port, queries)));
    print("on the link directly", figures(linkRoundTrips(session.command(), queries)));
    controller.holdPolling("bench");
    std::printf("round trip, polling held:\n");
    print("through the SCPI socket", figures(socketRoundTrips(port, queries)));
    print("on the link directly", figures(linkRoundTrips(session.command(), queries)));

    int answered = 0;
    double seconds = 0;
    onClientThread([&] {
        Client client(port);
        const auto start = Steady::now();
        while (client.ok() && msSince(start) < 3000)
            if (!client.ask("meas:volt?").empty())
                ++answered;
        seconds = msSince(start) / 1000.0;
    });
    std::printf("one client, polling held: %.0f queries/s\n", answered / seconds);
    controller.resumePolling("bench");
    if (!idleClients) {
        controller.disconnectSource();
        return 0;
    }

    // Alone before and after, so the machine's own drift shows beside the
    // clients' cost.
    const int idleSeconds = 10;
    const double memoryBefore = residentMiB();
    const double cpuAlone = cpuPerMinute(idleSeconds);
    std::vector<std::unique_ptr<Client>> idle;
    onClientThread([&] {
        for (int i = 0; i < 20; ++i)
            idle.push_back(std::make_unique<Client>(port));
    });
    waitFor([&] { return server.clientCount() == 20; }, 10000);
    const double cpuWithClients = cpuPerMinute(idleSeconds);
    const double memoryWith = residentMiB();
    const int clients = server.clientCount();
    idle.clear();
    waitFor([&] { return server.clientCount() == 0; }, 10000);
    const double cpuAfter = cpuPerMinute(idleSeconds);
    std::printf("polling, %d s each: CPU %.3f s/min with no client, %.3f s/min with %d idle "
                "clients, %.3f s/min with none again; resident %.1f MiB -> %.1f MiB\n",
                idleSeconds, cpuAlone, cpuWithClients, clients, cpuAfter, memoryBefore, memoryWith);
    controller.disconnectSource();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int queries = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    if (const int failed = measure(queries, 0, true))
        return failed;
    return measure(std::min(queries, 200), 30, false);
}
