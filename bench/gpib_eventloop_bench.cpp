// How long the window's event loop goes unanswered while a GPIB read waits
// for the device's time-out: a 10 ms timer records the largest gap between
// its firings while an unanswered read runs on the GPIB worker (as the
// polling runs it), and, for comparison, on the GUI thread. The target is a
// gap under 100 ms.
//
//   gpib_eventloop_bench [timeout-ms]   (default 3000, the device time-out)
#include "channel.h"
#include "eventloopgap.h"
#include "gpib32.h"
#include "gpibworker.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A command without an answer, then the read that waits for one.
QByteArray unansweredRead() {
    writeCommand("SOUR:VOLTAC,230\n");
    QByteArray answer;
    readValue(answer);
    return answer;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string timeoutMs = argc > 1 ? argv[1] : "3000";
    const std::string library = std::string(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    setenv("TEZ_GPIB_LIBRARY", library.c_str(), 1);
    setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", timeoutMs.c_str(), 1);
    QApplication app(argc, argv);
    if (loadDLL() != 0) {
        std::fprintf(stderr, "cannot load %s\n", library.c_str());
        return 2;
    }
    GPIB_DLL = true;
    SERIAL = false;
    openDevice(5, 2);

    const int waitMs = std::atoi(timeoutMs.c_str());
    std::printf("event loop during a %d ms GPIB time-out (target: largest gap < 100 ms)\n", waitMs);
    GpibWorker worker;
    QObject context;
    std::printf("  call on the GPIB worker (as the polling makes it): largest gap %.1f ms\n",
                largestEventLoopGapMs(
                    app, 200 + waitMs + 300,
                    [&] {
                        GPIBCALLINPROGRESS = true;
                        worker.post(unansweredRead, &context,
                                    [](const QByteArray&) { GPIBCALLINPROGRESS = false; });
                    },
                    [] { return false; }));
    std::printf("  call on the GUI thread (for comparison):           largest gap %.1f ms\n",
                largestEventLoopGapMs(
                    app, 200 + waitMs + 300, [] { unansweredRead(); }, [] { return false; }));
    newDevice();
    freeDLL();
    return 0;
}
