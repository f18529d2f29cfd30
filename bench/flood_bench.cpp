// Memory after a flood without line ends: 40 MB of digits with no line end
// written into the source's port (a pty), read by the serial link with the
// terminal logging what the main window logs of it; then 40 MB of long
// lines logged straight into the terminal, with its byte bound and, for
// proportion, without it (the line cap alone).
//
//   flood_bench [megabytes]
#include "benchwait.h"
#include "comport.h"
#include "seriallink.h"
#include "session.h"
#include "sourcecontroller.h"
#include "terminalwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace {

// Logs Bytes as lines of LineBytes characters into a fresh terminal; the
// resident memory afterwards.
double logLongLines(SourceController& controller, qint64 bytes, int lineBytes, qint64 maxBytes) {
    // The terminal lives until this returns, so the resident figure read below still includes its
    // text; heap the allocator keeps afterwards counts in later figures.
    auto terminal = std::make_unique<TerminalWindow>(controller);
    terminal->setMemoMaxBytes(maxBytes);
    const QString line(lineBytes, QLatin1Char('9'));
    // Rounds up to whole lines: 2500 bytes at 1000 per line would log three. The "> " prefix is
    // not counted.
    for (qint64 sent = 0; sent < bytes; sent += lineBytes)
        terminal->logLine("> " + line);
    terminal->logText(); // everything into the view
    const double rss = residentMiB();
    std::printf("  terminal holds %.1f MiB of text, %lld lines dropped\n",
                static_cast<double>(terminal->memoBytes()) / (1024.0 * 1024.0),
                static_cast<long long>(terminal->droppedLines()));
    return rss;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application is made, which reads the platform then. An empty value
    // counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 40;
    // Decimal megabytes, so 40 is 40,000,000 bytes, while the memory figures are in MiB.
    const qint64 floodBytes = megabytes * 1000 * 1000;

    QTemporaryDir portDir;
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    // Raw mode, since a terminal in line mode holds back input until a line end and caps the
    // line's length, and its echo would pile up on the master side, which nobody reads.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The link below is made with number 7; the name here and the directory in the environment
    // have to be in place before it opens.
    QFile::link(QString::fromLocal8Bit(name), portDir.filePath("COM7"));
    qputenv("TEZ_PORT_DIR", QFile::encodeName(portDir.path()));

    Session session;
    SourceModel model;
    SourceController controller(session, model);
    auto terminal = std::make_unique<TerminalWindow>(controller);
    SerialLink link(7);
    QString why;
    if (!link.open(&why)) {
        std::printf("cannot open the pty: %s\n", qPrintable(why));
        return 1;
    }
    // What the main window logs of the source's port.
    qint64 strays = 0;
    QStringList dropped;
    // Both handlers use the terminal through the pointer in main, so it must exist as long as they
    // can run.
    QObject::connect(&link, &Link::lineArrived, &link, [&](const QByteArray& line) {
        ++strays;
        terminal->logLine("> " + QString::fromLatin1(line));
    });
    QObject::connect(&link, &Link::lineDropped, &link, [&](const QString& text) {
        dropped << text;
        terminal->logLine("# " + text);
    });

    const double before = residentMiB();
    std::atomic<bool> written{false};
    // A thread of its own, because a pty buffers little and write() blocks until the link has
    // read, which needs the event loop running in this thread.
    std::thread writer([&] {
        const QByteArray chunk(64 * 1024, '9');
        for (qint64 sent = 0; sent < floodBytes;) {
            const auto n =
                static_cast<std::size_t>(std::min<qint64>(chunk.size(), floodBytes - sent));
            const ssize_t put = ::write(master, chunk.constData(), n);
            if (put > 0)
                sent += put;
        }
        const char end[] = "\r\n";
        // The only line end of the flood; the flag, atomic because the main thread polls it, turns
        // true only when both bytes went out.
        written = ::write(master, end, 2) == 2;
    });
    QElapsedTimer timer;
    timer.start();
    // Looked at every 50 ms for up to ten minutes, so the measured time can run over by about one
    // check.
    const bool ended = waitFor([&] { return written && dropped.size() >= 2; }, 600000);
    writer.join();
    const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    // Called for its effect, as in logLongLines: the text goes into the view before memory is
    // read.
    terminal->logText();
    const double afterLink = residentMiB();
    std::printf("flood into the link: %lld MB without line ends in %.1f s (%.1f MB/s)%s\n",
                static_cast<long long>(megabytes), seconds,
                static_cast<double>(floodBytes) / 1e6 / seconds, ended ? "" : " - NOT ENDED");
    std::printf("  resident %.1f MiB before, %.1f MiB after (+%.1f MiB); %lld strays handed on, "
                "%lld log lines:\n",
                before, afterLink, afterLink - before, static_cast<long long>(strays),
                static_cast<long long>(dropped.size()));
    for (const QString& text : dropped)
        std::printf("    # %s\n", qPrintable(text));

    // Closed before the terminal goes, because the handlers log through that pointer, which is
    // null after the reset.
    link.close();
    terminal.reset();
    const double beforeLog = residentMiB();
    std::printf("the same bytes as %d-byte lines logged into the terminal:\n", ComPort::RX_LIMIT);
    const double bounded =
        logLongLines(controller, floodBytes, ComPort::RX_LIMIT, TerminalWindow::MEMO_MAX_BYTES);
    std::printf("  with the byte bound (%lld MiB): resident %.1f MiB -> %.1f MiB (+%.1f MiB)\n",
                static_cast<long long>(TerminalWindow::MEMO_MAX_BYTES / (1024 * 1024)), beforeLog,
                bounded, bounded - beforeLog);
    // A bound of about 2.3e18 bytes is out of reach, which leaves the line cap to act alone. The
    // growth is taken from the same baseline as the bounded run.
    const double lineCapOnly = logLongLines(controller, floodBytes, ComPort::RX_LIMIT,
                                            std::numeric_limits<qint64>::max() / 4);
    std::printf("  with the line cap only: resident %.1f MiB (+%.1f MiB)\n", lineCapOnly,
                lineCapOnly - beforeLog);
    ::close(master);
    ::close(slave);
    // The exit status reflects only the flood through the link; the two logging runs just print
    // figures.
    return ended ? 0 : 1;
}
