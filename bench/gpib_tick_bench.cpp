// How long one polling tick takes over GPIB: the main window connected by
// address to the substitute driver library, its tick called directly for
// whole cycles (every query is written and its answer read back within the
// tick). Prints the tick duration's median and p99 and the duration of a tick
// whose query goes unanswered (the driver's time-out, capped here).
//
//   gpib_tick_bench [ticks]
#include "gpib32.h"
#include "gpiblink.h"
#include "guard.h"
#include "mainwindow.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

double micros(SteadyClock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 5000;
    const QString library = QString(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    setenv("TEZ_GPIB_LIBRARY", library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "50", 1);
    QApplication app(argc, argv);
    setTezErrorReporter([](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    if (loadDLL() != 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(library));
        return 2;
    }

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    SettingsRecord record;
    record.portNumber = 2;
    record.ioType = 2;
    record.gpibAddress = 5;
    setSettingsRecordName(record, "Device 1");
    QFile settings("TEZCON.cfg");
    if (!settings.open(QIODevice::WriteOnly) || settings.write(encodeSettingsRecord(record)) != 40)
        return 2;
    settings.close();

    MainWindow window;
    window.bigMeasuresTriggered();
    window.findChild<QPushButton*>("connectButton")->click();
    window.pollTimer->stop();
    Link& link = window.session().command();
    while (link.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    std::vector<double> durations;
    durations.reserve(static_cast<std::size_t>(ticks));
    for (int i = 0; i < ticks; ++i) {
        const auto start = SteadyClock::now();
        window.pollTick();
        // The write and read run on the GPIB worker; the tick is done when
        // its answer is back.
        while (link.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        durations.push_back(micros(SteadyClock::now() - start));
    }
    std::printf(
        "gpib tick (substitute library, %d ticks): median %.1f us  p99 %.1f us  max %.1f us\n",
        ticks, percentile(durations, 0.5), percentile(durations, 0.99),
        *std::max_element(durations.begin(), durations.end()));

    // A query the device does not answer: the read waits for the time-out.
    // Timed on the worker, where the read waits; read here after its Done.
    double readMicros = 0;
    bool done = false;
    window.session().gpib().post(
        [&readMicros](GpibDevice& device) {
            device.write("SOUR:VOLTAC,230\n");
            const auto start = SteadyClock::now();
            QByteArray answer = device.read();
            readMicros = micros(SteadyClock::now() - start);
            return answer;
        },
        nullptr, [&done](const QByteArray&) { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("unanswered read: %.1f ms (substitute capped at 50 ms; a real driver waits the "
                "3 s time-out set at open)\n",
                readMicros / 1000.0);

    freeDLL();
    return 0;
}
