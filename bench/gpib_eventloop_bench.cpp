// How long the window's event loop goes unanswered while a GPIB read waits
// for the device's time-out: a 10 ms timer records the largest gap between
// its firings while an unanswered read runs as the polling tick runs it.
// The target is a gap under 100 ms.
//
//   gpib_eventloop_bench [timeout-ms]   (default 3000, the device time-out)
#include "channel.h"
#include "gpib32.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double maxGapMs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        maxGapMs =
            std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    probe.start();
    // A command without an answer, then the read that waits for one.
    QTimer::singleShot(200, [] {
        QByteArray answer;
        directSend("SOUR:VOLTAC,230\n", &answer);
    });
    QTimer::singleShot(200 + std::atoi(timeoutMs.c_str()) + 300, &app, &QApplication::quit);
    app.exec();
    std::printf("event loop during a %s ms GPIB time-out: largest gap %.1f ms (target < 100 ms)\n",
                timeoutMs.c_str(), maxGapMs);
    newDevice();
    freeDLL();
    return 0;
}
