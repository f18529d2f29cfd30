// A long poll through the main window, time-compressed: ticks and answers
// back to back on a link that goes nowhere, the clock 60 ms on per tick, and
// one turn of the event loop after each tick, as the polling timer gives it.
// The main window is shown, the terminal hidden, as it is unless the
// operator opens it. Prints:
// - the longest event-loop gap (tick, answer and the event-loop turn) over
//   the first HOURS_FOR_GAP hours, and where it fell;
// - how long the terminal then takes to come up with what it holds;
// - resident memory (VmRSS, as the process holds it: nothing handed back
//   first) and its peak after the whole run, a week of a one-phase source by
//   default (its 13-tick cycles fill the trend's week).
//
//   longrun_bench [hours] [hours for the gap]   (defaults 168 and 3)
#include "benchwait.h"
#include "mainwindow.h"
#include "manualclock.h"
#include "nulllink.h"
#include "pollingcycle.h"
#include "recordingcontrol.h"
#include "sourceprofile.h"
#include "terminalwindow.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// An answer that fits Slot, varying a little from cycle to cycle.
QByteArray answerFor(int slot, long tick) {
    const SourceProfile& profile = SourceProfile::tez();
    if (slot == profile.identificationSlot())
        return "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08\r\n";
    if (slot == profile.optionsSlot())
        return "1P\r\n";
    const char* unit = profile.entry(slot).unit;
    if (!unit)
        return "1\r\n";
    return QByteArray::number(230.0 + static_cast<double>(tick % 97) * 0.1, 'f', 1) + unit + "\r\n";
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double hours = argc > 1 ? std::atof(argv[1]) : 168;
    const double gapHours = argc > 2 ? std::atof(argv[2]) : 3;
    const long ticks = static_cast<long>(hours * 3600 * 1000 / 60);
    const long gapTicks = std::min(ticks, static_cast<long>(gapHours * 3600 * 1000 / 60));

    // Compressed time: the clock moves on by hand.
    ManualClock clock(QDateTime::currentDateTimeUtc());
    // Serial ports on the compressed clock, never opened: the cycle is driven
    // by hand below.
    MainWindow f(clock, {});
    f.show();
    SourceController& controller = f.controller();
    controller.cycle().startConnection();
    NullLink null;

    const double rssStart = statusMiB("VmRSS");
    double longestGapMs = 0;
    long longestGapAt = 0;
    const auto run0 = SteadyClock::now();
    double gapRunMs = 0;
    double showMs = 0;
    long long shownLines = 0;
    long long shownDropped = 0;
    for (long n = 0; n < ticks; ++n) {
        const auto t0 = SteadyClock::now();
        clock.advanceMs(60);
        controller.cycle().tick(null);
        controller.readAnswer(controller.cycle().slot, answerFor(controller.cycle().slot, n));
        // Past the hours of the gap figure the loop turns once a second of
        // polling: a week of paints would take longer than the figures need,
        // and memory is held the same.
        if (n < gapTicks || n % 16 == 0)
            QCoreApplication::processEvents();
        if (n < gapTicks) {
            const double gap = msSince(t0);
            if (gap > longestGapMs) {
                longestGapMs = gap;
                longestGapAt = n;
            }
        }
        if (n + 1 == gapTicks) {
            gapRunMs = msSince(run0);
            // The operator opens the terminal after those hours.
            const auto s0 = SteadyClock::now();
            f.terminal()->show();
            QCoreApplication::processEvents();
            showMs = msSince(s0);
            shownLines = f.terminal()->logText().count(QLatin1Char('\n')) + 1;
            shownDropped = static_cast<long long>(f.terminal()->droppedLines());
            f.terminal()->hide();
        }
    }
    const double runMs = msSince(run0);
    const double rssEnd = statusMiB("VmRSS");
    const double rssPeak = statusMiB("VmHWM");

    std::printf("gap: longest event-loop gap over %.1f h of polling (%ld ticks, compressed into "
                "%.1f s): %.2f ms, at %.2f h (target 100 ms)\n",
                gapHours, gapTicks, gapRunMs / 1000, longestGapMs,
                static_cast<double>(longestGapAt) * 60 / 3600000);
    std::printf("terminal: shown after %.1f h hidden in %.2f ms, holding %lld lines (%lld older "
                "dropped)\n",
                gapHours, showMs, shownLines, shownDropped);
    std::printf("memory: after %.1f h of one-phase polling (%ld ticks in %.1f s, %zu trend points "
                "of capacity %zu): VmRSS %.1f MiB (%.1f at the start), VmHWM %.1f MiB, as the "
                "process holds them (target < 200)\n",
                hours, ticks, runMs / 1000, f.recording->trend().size(),
                f.recording->trend().capacity(), rssEnd, rssStart, rssPeak);
    return 0;
}
