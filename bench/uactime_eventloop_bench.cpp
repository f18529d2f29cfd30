// How long the test window's event loop goes unanswered while a "UACTIME"
// step waits: a 10 ms timer records the largest gap between its firings
// while the window runs "@STARTTIME", "UACTIME" with the wait given, "END";
// and, for comparison, while the GUI thread spins for the same time, as a
// busy wait inside the tick would. The target is a gap under 100 ms.
//
//   uactime_eventloop_bench [wait-ms]   (default 2000)
#include "eventloopgap.h"
#include "resultgrid.h"
#include "stringgrid.h"
#include "testwindow.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Takes the lines the run sends and forgets them.
class NullLink : public TestLink {
public:
    void sendToSource(const QByteArray&) override {}
    void openInstrumentPort() override {}
    bool instrumentPortOpen() override { return false; }
    std::int32_t instrumentPortNumber() override { return 0; }
    void sendToInstrument(const QByteArray&) override {}
    void gpibStep(const GpibStepCall&, std::function<void(const QByteArray&)> done) override {
        done(QByteArray());
    }
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int waitMs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    std::printf("event loop during \"UACTIME %d\" (target: largest gap < 100 ms)\n", waitMs);

    NullLink link;
    TestWindow window(link);
    window.stepGrid->setCells(COL_COMMAND, 1, "@STARTTIME");
    window.stepGrid->setCells(COL_COMMAND, 2, "UACTIME");
    window.stepGrid->setCells(COL_VALUE1, 2, QString::number(waitMs));
    window.stepGrid->setCells(COL_COMMAND, 3, "END");
    window.show();
    // Its first paint is not part of the run.
    QApplication::processEvents();
    const SteadyClock::time_point begun = SteadyClock::now();
    SteadyClock::time_point ended = begun;
    const double windowGap = largestEventLoopGapMs(
        app, waitMs + 2000, [&] { window.startClicked(); },
        [&] {
            if (!window.engine().ended())
                return false;
            ended = SteadyClock::now();
            return true;
        });
    std::printf("  the test window's run:         largest gap %7.1f ms; run %.0f ms; "
                "step result %s ms\n",
                windowGap, std::chrono::duration<double, std::milli>(ended - begun).count(),
                qPrintable(window.resultGrid->cells(3, 1).trimmed()));

    bool spun = false;
    const double busyGap = largestEventLoopGapMs(
        app, waitMs + 1000,
        [&] {
            const SteadyClock::time_point until =
                SteadyClock::now() + std::chrono::milliseconds(waitMs);
            while (SteadyClock::now() < until) {
            }
            spun = true;
        },
        [&] { return spun; });
    std::printf("  a busy wait of the same length: largest gap %7.1f ms\n", busyGap);
    return windowGap < 100.0 ? 0 : 1;
}
