// Serial port figures over one pty pair: answer latency (the other side
// writes a line -> the data handler is entered) and sustained line-mode
// throughput with 3-byte lines, for TTezComPort and, when available, Qt's
// QSerialPort on the same workload, with the ratios.
//
//   serial_bench [lines-for-latency] [lines-for-throughput]
#include "tezcomport.h"

#ifdef TEZ_HAVE_QSERIALPORT
#include <QSerialPort>
#endif

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration D) {
    return std::chrono::duration<double, std::micro>(D).count();
}

struct Pty {
    int Master = -1;
    int Slave = -1;
    QString SlavePath;
};

Pty OpenPty() {
    Pty P;
    char Name[256] = {};
    termios Raw{};
    cfmakeraw(&Raw);
    if (openpty(&P.Master, &P.Slave, Name, &Raw, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    P.SlavePath = QString::fromLocal8Bit(Name);
    return P;
}

void WriteAll(int Fd, const char* Data, std::size_t Len) {
    while (Len > 0) {
        const ssize_t Put = ::write(Fd, Data, Len);
        if (Put < 0) {
            std::perror("write");
            std::exit(1);
        }
        Data += Put;
        Len -= static_cast<std::size_t>(Put);
    }
}

// A port under test: opened on the pty, calling Line() once per received
// line from the GUI thread.
struct Candidate {
    const char* Name;
    std::function<void(std::function<void()> Line)> Open;
    std::function<void()> Close;
};

struct Latency {
    double Median = 0;
    double P99 = 0;
};

// The other side is its own thread, as a device is: it writes one line,
// waits until the handler has been entered, pauses so that every thread is
// idle again (as between a query and its answer), and writes the next.
Latency MeasureLatency(const Candidate& C, const Pty& P, int Lines) {
    const int Warmup = 50;
    std::vector<double> Samples;
    std::mutex Mutex;
    std::condition_variable Cv;
    long Entered = 0;
    Clock::time_point EnteredAt;
    QEventLoop Loop;
    C.Open([&] {
        const Clock::time_point Now = Clock::now();
        bool Last;
        {
            std::lock_guard<std::mutex> Lock(Mutex);
            EnteredAt = Now;
            Last = ++Entered == Warmup + Lines;
        }
        Cv.notify_one();
        if (Last)
            Loop.quit();
    });
    std::thread Device([&] {
        for (long I = 0; I < Warmup + Lines; ++I) {
            std::this_thread::sleep_for(std::chrono::microseconds(300 + (I * 7919) % 400));
            const Clock::time_point Start = Clock::now();
            WriteAll(P.Master, "U=230.0V\r\n", 10);
            std::unique_lock<std::mutex> Lock(Mutex);
            Cv.wait(Lock, [&] { return Entered > I; });
            if (I >= Warmup)
                Samples.push_back(Micros(EnteredAt - Start));
        }
    });
    Loop.exec();
    Device.join();
    C.Close();
    std::sort(Samples.begin(), Samples.end());
    return {Samples[Samples.size() / 2], Samples[Samples.size() * 99 / 100]};
}

double MeasureThroughput(const Candidate& C, const Pty& P, int Lines) {
    QEventLoop Loop;
    int Seen = 0;
    C.Open([&] {
        if (++Seen == Lines)
            Loop.quit();
    });
    const Clock::time_point Start = Clock::now();
    std::thread Writer([&] {
        std::vector<char> Block;
        for (int I = 0; I < 1024; ++I)
            Block.insert(Block.end(), {'7', '\r', '\n'});
        for (int Left = Lines; Left > 0; Left -= 1024) {
            const int Now = std::min(Left, 1024);
            WriteAll(P.Master, Block.data(), static_cast<std::size_t>(Now) * 3);
        }
    });
    Loop.exec();
    const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
    Writer.join();
    C.Close();
    return Lines / Seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const int LatencyLines = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int ThroughputLines = argc > 2 ? std::atoi(argv[2]) : 300000;

    QTemporaryDir PortDir;
    qputenv("TEZ_PORT_DIR", QFile::encodeName(PortDir.path()));
    const Pty P = OpenPty();
    QFile::link(P.SlavePath, PortDir.path() + "/COM1");

    std::vector<Candidate> Candidates;

    TTezComPort Tez;
    Tez.SetPort(1);
    Tez.SetBaudrate(19200);
    Tez.SetLineEnd("\r\n");
    Tez.SetLineMode(true);
    Candidates.push_back({"TTezComPort",
                          [&](std::function<void()> Line) {
                              Tez.SetOnDataAvailable([Line](TTezComPort* Sender) {
                                  Sender->ReceiveStr();
                                  Line();
                              });
                              Tez.SetOpen(true);
                          },
                          [&] { Tez.SetOpen(false); }});

#ifdef TEZ_HAVE_QSERIALPORT
    QSerialPort Qt;
    Qt.setPortName(P.SlavePath);
    QMetaObject::Connection QtReady;
    Candidates.push_back({"QSerialPort",
                          [&](std::function<void()> Line) {
                              QtReady = QObject::connect(&Qt, &QSerialPort::readyRead, [&, Line] {
                                  while (Qt.canReadLine()) {
                                      Qt.readLine();
                                      Line();
                                  }
                              });
                              if (!Qt.open(QIODevice::ReadWrite)) {
                                  std::fprintf(stderr, "QSerialPort: %s\n",
                                               qPrintable(Qt.errorString()));
                                  std::exit(1);
                              }
                              Qt.setBaudRate(19200);
                          },
                          [&] {
                              QObject::disconnect(QtReady);
                              Qt.close();
                          }});
#endif

    std::printf("serial_bench: %d lines for latency, %d 3-byte lines for throughput\n",
                LatencyLines, ThroughputLines);
    std::vector<Latency> Lat;
    std::vector<double> Rate;
    for (const Candidate& C : Candidates) {
        Lat.push_back(MeasureLatency(C, P, LatencyLines));
        Rate.push_back(MeasureThroughput(C, P, ThroughputLines));
        std::printf("%-12s latency median %7.1f us  p99 %7.1f us   throughput %9.0f lines/s\n",
                    C.Name, Lat.back().Median, Lat.back().P99, Rate.back());
    }

    const double LineRate115200 = 115200.0 / 10 / 3;
    std::printf("throughput / (115200 baud line rate %.0f lines/s) = %.1fx (target >= 10x: %s)\n",
                LineRate115200, Rate[0] / LineRate115200,
                Rate[0] >= 10 * LineRate115200 ? "met" : "MISSED");
    if (Candidates.size() > 1) {
        const double MedianRatio = Lat[0].Median / Lat[1].Median;
        std::printf("latency median TTezComPort/QSerialPort = %.2f (target <= 1.5: %s)\n",
                    MedianRatio, MedianRatio <= 1.5 ? "met" : "MISSED");
        std::printf("latency p99 TTezComPort/QSerialPort = %.2f\n", Lat[0].P99 / Lat[1].P99);
        std::printf("throughput TTezComPort/QSerialPort = %.2f\n", Rate[0] / Rate[1]);
    }
    ::close(P.Master);
    ::close(P.Slave);
    return 0;
}
