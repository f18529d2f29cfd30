// Opening a recording for review: a day's and a week's three-phase
// recording (one row per 1.74 s cycle, as the recorder writes them), each
// read by the plain reader on this thread, then opened in the trend window
// as "Open recording..." does: the time until the window reviews it, and the
// longest the event loop goes unanswered meanwhile (a 10 ms probe timer).
//
//   recording_open_bench [RUNS]   (default 5; figures as min / median / max)
//
// Offscreen when neither QT_QPA_PLATFORM nor DISPLAY is set.
#include "benchtrend.h"
#include "csvrecorder.h"
#include "eventloopgap.h"
#include "trendcsvreader.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Rounded to what an answer of the source carries.
double answerValue(double v) {
    const double scale = std::pow(10.0, 3 - std::floor(std::log10(std::fabs(v) + 1e-9)));
    return std::round(v * scale) / scale;
}

// Rows of three-phase cycles over SpanMs ending now.
bool writeRecording(const QString& path, qint64 spanMs) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 cycleMs = 29 * 60;
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(end - spanMs, Qt::UTC);
    file.write(csvHeader(3));
    MeasurementSample sample;
    sample.phases = 3;
    sample.outputOn = true;
    QByteArray chunk;
    for (qint64 n = 0; n * cycleMs < spanMs; ++n) {
        sample.time = start.addMSecs(n * cycleMs);
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            for (int p = 0; p < PHASE_COUNT; ++p)
                sample.values[q][p] =
                    answerValue((q + 1) * 37.0 + 10.0 * std::sin(n / 500.0 + q + p) +
                                static_cast<double>((n * 7 + q * 3 + p) % 11) * 0.1);
        chunk += csvRow(sample, start, 3);
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return file.error() == QFileDevice::NoError;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

QByteArray figures(const Spread& s) {
    return QByteArray::number(s.min, 'f', 1) + " / " + QByteArray::number(s.median, 'f', 1) +
           " / " + QByteArray::number(s.max, 'f', 1);
}

// A window that reads on a thread of its own says when it is done
// (recordingOpened); one whose openRecording(path, why) reads the file in the
// call is done when the call returns.
template <class Window, class Done>
auto whenOpened(Window& window, Done done, int)
    -> decltype(&Window::recordingOpened, QMetaObject::Connection()) {
    return QObject::connect(&window, &Window::recordingOpened, &window, done);
}
template <class Window, class Done> QMetaObject::Connection whenOpened(Window&, Done, long) {
    return {};
}

// Whether the recording was read in the call.
template <class Window>
auto openInTheCall(Window& window, const QString& path, int)
    -> decltype(window.openRecording(path, static_cast<QString*>(nullptr)), true) {
    window.openRecording(path, static_cast<QString*>(nullptr));
    return true;
}
template <class Window> bool openInTheCall(Window& window, const QString& path, long) {
    window.openRecording(path);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    choosePlatform();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    BenchTrend host;
    TrendWindow& trend = host.trend;
    trend.show();

    const struct {
        const char* name;
        qint64 spanMs;
    } files[] = {{"day", TrendBuffer::DAY_MS}, {"week", TrendBuffer::WEEK_MS}};
    std::printf("opening a recording, ms as min / median / max of %d runs:\n", runs);
    for (const auto& f : files) {
        const QString path = dir.filePath(QStringLiteral("%1.csv").arg(f.name));
        if (!writeRecording(path, f.spanMs)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::vector<double> parse, open, gap;
        qint64 rows = 0;
        for (int r = 0; r < runs; ++r) {
            {
                TrendBuffer buffer;
                const auto t0 = SteadyClock::now();
                rows = readTrendCsvFile(path, buffer).rows;
                parse.push_back(msSince(t0));
            }
            trend.showLive();
            QCoreApplication::processEvents();
            SteadyClock::time_point t0;
            double openMs = -1;
            const auto done = [&] { openMs = msSince(t0); };
            const QMetaObject::Connection opened = whenOpened(trend, done, 0);
            gap.push_back(largestEventLoopGapMs(
                app, 60000,
                [&] {
                    t0 = SteadyClock::now();
                    if (openInTheCall(trend, path, 0))
                        done();
                },
                [&] { return openMs >= 0; }));
            open.push_back(openMs);
            QObject::disconnect(opened);
            if (!trend.reviewing() || trend.shownBuffer().size() == 0) {
                std::fprintf(stderr, "the %s's recording was not opened\n", f.name);
                return 2;
            }
        }
        std::printf("  %s (%lld rows, %.1f MiB): plain read %s; in the window: reviewed after %s, "
                    "longest event-loop gap %s (target: a week under 500, gaps under 100)\n",
                    f.name, static_cast<long long>(rows),
                    static_cast<double>(QFile(path).size()) / (1024 * 1024),
                    figures(spread(parse)).constData(), figures(spread(open)).constData(),
                    figures(spread(gap)).constData());
    }
    return 0;
}
