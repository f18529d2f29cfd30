// Serial port figures over one pty pair: answer latency (the other side
// writes a line -> the data handler is entered) and sustained line-mode
// throughput with 3-byte lines, for ComPort and a bare QSerialPort (which
// ComPort runs on) on the same workload, with the ratios.
//
//   serial_bench [lines-for-latency] [lines-for-throughput]
#include "comport.h"

#include <QSerialPort>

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

using SteadyClock = std::chrono::steady_clock;

double micros(SteadyClock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Nothing here reads or writes through the slave descriptor. It is held open so that the pty keeps
// a slave side while the candidates open and close the same path in turn.
struct Pty {
    int master = -1;
    int slave = -1;
    QString slavePath;
};

// The pty is raw from its first byte. With default terminal settings the line discipline would
// translate the \r of each line and echo the text back to the master, which nobody reads.
Pty openPty() {
    Pty p;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&p.master, &p.slave, name, &raw, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    p.slavePath = QString::fromLocal8Bit(name);
    return p;
}

// A write to a pty may take only part of the data, so the rest is offered again. When the pty's
// buffer is full the call blocks, which lets the reading side set the pace in the throughput run.
void writeAll(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t put = ::write(fd, data, len);
        if (put < 0) {
            std::perror("write");
            std::exit(1);
        }
        data += put;
        len -= static_cast<std::size_t>(put);
    }
}

// A port under test: opened on the pty, calling line() once per received
// line from the GUI thread.
struct Candidate {
    const char* name;
    // Called once per measurement, so it has to work again after close(), each time with a new
    // handler.
    std::function<void(std::function<void()> line)> open;
    std::function<void()> close;
};

struct Latency {
    double median = 0;
    double P99 = 0;
};

// The other side is its own thread, as a device is: it writes one line,
// waits until the handler has been entered, pauses so that every thread is
// idle again (as between a query and its answer), and writes the next.
Latency measureLatency(const Candidate& c, const Pty& p, int lines) {
    const int warmup = 50;
    std::vector<double> samples;
    std::mutex mutex;
    std::condition_variable cv;
    // The mutex guards entered and enteredAt, which both threads use. The samples belong to the
    // device thread until it is joined.
    long entered = 0;
    SteadyClock::time_point enteredAt;
    QEventLoop loop;
    c.open([&] {
        // The clock is read before the lock is taken, so a wait for the mutex does not count as
        // latency.
        const SteadyClock::time_point now = SteadyClock::now();
        bool last;
        {
            std::lock_guard<std::mutex> lock(mutex);
            enteredAt = now;
            last = ++entered == warmup + lines;
        }
        cv.notify_one();
        if (last)
            loop.quit();
    });
    std::thread device([&] {
        for (long i = 0; i < warmup + lines; ++i) {
            // The pause runs from 300 to 699 us and depends only on i, so both candidates get the
            // same sequence: 300 us for i = 0, 619 for i = 1, 538 for i = 2.
            std::this_thread::sleep_for(std::chrono::microseconds(300 + (i * 7919) % 400));
            const SteadyClock::time_point start = SteadyClock::now();
            writeAll(p.master, "U=230.0V\r\n", 10);
            std::unique_lock<std::mutex> lock(mutex);
            // Line i is answered once the count reaches i + 1. Testing the count rather than
            // relying on the wake-up also covers a handler that ran before this wait began.
            cv.wait(lock, [&] { return entered > i; });
            if (i >= warmup)
                samples.push_back(micros(enteredAt - start));
        }
    });
    loop.exec();
    // The last handler call ends the loop while the device thread may still have its final sample
    // to store, so the join must come before the sort.
    device.join();
    c.close();
    std::sort(samples.begin(), samples.end());
    // With 2000 samples these are the sorted entries 1000 and 1980.
    return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

double measureThroughput(const Candidate& c, const Pty& p, int lines) {
    QEventLoop loop;
    // Needs no lock: the handler runs on this thread, and the writer never touches it.
    int seen = 0;
    c.open([&] {
        if (++seen == lines)
            loop.quit();
    });
    const SteadyClock::time_point start = SteadyClock::now();
    std::thread writer([&] {
        std::vector<char> block;
        for (int i = 0; i < 1024; ++i)
            block.insert(block.end(), {'7', '\r', '\n'});
        // Full blocks of 1024 lines, then the remainder: 300000 lines are 292 blocks and a last
        // one of 992 lines, or 2976 bytes.
        for (int left = lines; left > 0; left -= 1024) {
            const int now = std::min(left, 1024);
            writeAll(p.master, block.data(), static_cast<std::size_t>(now) * 3);
        }
    });
    loop.exec();
    // Taken when the last line has been handled, before the join, so winding up the writer is not
    // counted.
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    writer.join();
    c.close();
    return lines / seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int latencyLines = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int throughputLines = argc > 2 ? std::atoi(argv[2]) : 300000;

    QTemporaryDir portDir;
    qputenv("TEZ_PORT_DIR", QFile::encodeName(portDir.path()));
    const Pty p = openPty();
    // Port 1 is reached through this link: COM1 in the directory named by TEZ_PORT_DIR leads to
    // the pty's slave.
    QFile::link(p.slavePath, portDir.path() + "/COM1");

    std::vector<Candidate> candidates;

    ComPort tez;
    tez.setPort(1);
    tez.setBaudrate(19200);
    tez.setLineEnd("\r\n");
    tez.setLineMode(true);
    candidates.push_back({"ComPort",
                          [&](std::function<void()> line) {
                              // The handler is replaced before the port opens, so no line can
                              // reach the one from the previous measurement, whose locals are
                              // gone.
                              tez.setOnDataAvailable([line](ComPort* sender) {
                                  sender->receiveStr();
                                  line();
                              });
                              tez.setOpen(true);
                          },
                          [&] { tez.setOpen(false); }});

    QSerialPort qt;
    qt.setPortName(p.slavePath);
    // Kept so that close can undo the connection. Otherwise the next open would add a second
    // handler beside the old one.
    QMetaObject::Connection qtReady;
    candidates.push_back({"QSerialPort",
                          [&](std::function<void()> line) {
                              qtReady = QObject::connect(&qt, &QSerialPort::readyRead, [&, line] {
                                  // One readyRead may bring several lines or only part of one. The
                                  // loop counts each complete line and leaves a partial one
                                  // buffered for the next signal.
                                  while (qt.canReadLine()) {
                                      qt.readLine();
                                      line();
                                  }
                              });
                              if (!qt.open(QIODevice::ReadWrite)) {
                                  std::fprintf(stderr, "QSerialPort: %s\n",
                                               qPrintable(qt.errorString()));
                                  std::exit(1);
                              }
                              // A pty does not pace its data by the baud rate, so this setting
                              // does not cap the throughput.
                              qt.setBaudRate(19200);
                          },
                          [&] {
                              QObject::disconnect(qtReady);
                              qt.close();
                          }});

    std::printf("serial_bench: %d lines for latency, %d 3-byte lines for throughput\n",
                latencyLines, throughputLines);
    std::vector<Latency> lat;
    std::vector<double> rate;
    // Results are stored in candidate order, so index 0 below is ComPort and index 1 QSerialPort.
    for (const Candidate& c : candidates) {
        lat.push_back(measureLatency(c, p, latencyLines));
        rate.push_back(measureThroughput(c, p, throughputLines));
        std::printf("%-12s latency median %7.1f us  p99 %7.1f us   throughput %9.0f lines/s\n",
                    c.name, lat.back().median, lat.back().P99, rate.back());
    }

    // Ten bits on the wire per byte (start, eight data, stop) and three bytes per line give 3840
    // lines/s, so the target is 38400.
    const double lineRate115200 = 115200.0 / 10 / 3;
    std::printf("throughput / (115200 baud line rate %.0f lines/s) = %.1fx (target >= 10x: %s)\n",
                lineRate115200, rate[0] / lineRate115200,
                rate[0] >= 10 * lineRate115200 ? "met" : "MISSED");
    // Above 1 means ComPort is slower; for the throughput ratio below, above 1 means it is faster.
    const double medianRatio = lat[0].median / lat[1].median;
    std::printf("latency median ComPort/QSerialPort = %.2f (target <= 1.2: %s)\n", medianRatio,
                medianRatio <= 1.2 ? "met" : "MISSED");
    std::printf("latency p99 ComPort/QSerialPort = %.2f\n", lat[0].P99 / lat[1].P99);
    std::printf("throughput ComPort/QSerialPort = %.2f\n", rate[0] / rate[1]);
    ::close(p.master);
    ::close(p.slave);
    // A missed target shows only in the printed text; the exit code stays 0.
    return 0;
}
