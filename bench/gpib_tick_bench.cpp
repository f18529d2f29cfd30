// How long one polling tick takes over GPIB: the main window connected by
// address to the substitute driver library, its tick called directly for
// whole cycles (every query is written and its answer read back within the
// tick). Prints the tick duration's median and p99 and the duration of a tick
// whose query goes unanswered (the driver's time-out, capped here).
//
//   gpib_tick_bench [ticks]
#include "channel.h"
#include "gpib32.h"
#include "guard.h"
#include "settings.h"
#include "tform1.h"
#include "tform10.h"
#include "tform5.h"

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

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration D) {
    return std::chrono::duration<double, std::micro>(D).count();
}

double Percentile(std::vector<double> V, double P) {
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V[static_cast<std::size_t>(P * static_cast<double>(V.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int Ticks = argc > 1 ? std::atoi(argv[1]) : 5000;
    const QString Library = QString(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    setenv("TEZ_GPIB_LIBRARY", Library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "50", 1);
    QApplication App(argc, argv);
    SetTezErrorReporter([](const QString& M) { std::fprintf(stderr, "%s\n", qPrintable(M)); });
    if (LoadDLL() != 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(Library));
        return 2;
    }

    QTemporaryDir Work;
    QDir::setCurrent(Work.path());
    INITYP Record;
    Record.PORTNR = 2;
    Record.IOTYPE = 2;
    Record.GPIBADDR = 5;
    SetInitRecordName(Record, "Device 1");
    QFile Settings("TEZCON.cfg");
    if (!Settings.open(QIODevice::WriteOnly) || Settings.write(EncodeInitRecord(Record)) != 40)
        return 2;
    Settings.close();

    new TForm10;
    new TForm1;
    Form1->BitBtn7->click();
    Form1->Timer1->stop();

    std::vector<double> Durations;
    Durations.reserve(static_cast<std::size_t>(Ticks));
    for (int I = 0; I < Ticks; ++I) {
        const auto Start = Clock::now();
        Form1->Timer1Timer();
        Durations.push_back(Micros(Clock::now() - Start));
    }
    std::printf("gpib tick (substitute library, %d ticks): median %.1f us  p99 %.1f us  max %.1f us\n",
                Ticks, Percentile(Durations, 0.5), Percentile(Durations, 0.99),
                *std::max_element(Durations.begin(), Durations.end()));

    // A query the device does not answer: the read waits for the time-out.
    GPIBCALLINPROGRESS = true;
    WriteCommand("SOUR:VOLTAC,230\n");
    QByteArray Answer;
    const auto Start = Clock::now();
    ReadValue(Answer);
    GPIBCALLINPROGRESS = false;
    std::printf("unanswered read: %.1f ms (substitute capped at 50 ms; a real driver waits the "
                "3 s time-out set at open)\n",
                Micros(Clock::now() - Start) / 1000.0);

    delete Form1;
    delete Form10;
    delete Form5;
    FreeDLL();
    return 0;
}
