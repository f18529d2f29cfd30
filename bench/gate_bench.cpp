// The gate's cost per line: every line to the source passes it, the polling
// queries included (one every 60 ms). Measured for the kinds of line the
// program sends, without any limit (the gate lets everything through) and
// with all limits set, as the median of several runs of many lines; beside
// it the time the same line takes on the wire at 19200 baud.
//
//   gate_bench [lines per run]
#include "sourcegate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int RUNS = 7;
// 10 bits a byte at 19200 baud.
constexpr double WIRE_NS_PER_BYTE = 10.0 / 19200.0 * 1e9;

struct Kind {
    const char* name;
    QList<QByteArray> lines;
    bool refused;
};

// Nanoseconds per line, the median of the runs.
double perLine(SourceGate& gate, const Kind& kind, int count) {
    std::vector<double> runs;
    for (int run = 0; run < RUNS; ++run) {
        QElapsedTimer timer;
        timer.start();
        int refused = 0;
        for (int i = 0; i < count; ++i) {
            const QByteArray& line = kind.lines[i % kind.lines.size()];
            try {
                gate.pass(line);
            } catch (const GateRefusal&) {
                ++refused;
            }
        }
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / count);
        if ((refused > 0) != kind.refused) {
            std::fprintf(stderr, "%s: %d refused\n", kind.name, refused);
            std::exit(1);
        }
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const Kind kinds[] = {
        {"polling queries",
         {"*tez?\n", "meas:volt?\n", "meas2:curr?\n", "meas3:pow?\n", "Sour:voltac?\n",
          "sour2:freq?\n"},
         false},
        {"setpoints and switches",
         {"SOUR:VOLTAC,230\n", "SOUR2:CURR,4.5\n", "SOUR:FREQ,50\n", "OUTP,1\n"},
         false},
        {"sequence transfer",
         {"SEQ:TIME,00.00.01.000\n", "SEQ:VAL3,50\n", "SEQ:VAL1,200\n", "SEQ:VAL2,\n",
          "SEQ:NEW,4\n", "SEQ:TIME,00.00.01.000\n", "SEQ:VAL3,\n", "SEQ:VAL1,210\n", "SEQ:VAL2,\n",
          "SEQ:SET,5\n", "SEQ:SET,255\n", "SEQ:CNT,1\n"},
         false},
        {"refused (message made)", {"SOUR:VOLTAC,300\n"}, true},
    };
    StationSettings open;
    StationSettings limited;
    limited.limits.maxVoltageAC = 250;
    limited.limits.maxVoltageDC = 300;
    limited.limits.maxCurrent = 5;
    limited.limits.minFrequency = 45;
    limited.limits.maxFrequency = 65;
    limited.limits.maxPower = 3000;
    limited.file = "/home/u/.config/tez-control/station.ini";

    std::printf("gate cost per line, median of %d runs of %d lines\n", RUNS, count);
    std::printf("%-24s %14s %14s %16s\n", "lines", "no limit ns", "limits ns", "wire at 19200 us");
    for (const Kind& kind : kinds) {
        SourceGate free(open);
        SourceGate held(limited);
        double bytes = 0;
        for (const QByteArray& line : kind.lines)
            bytes += static_cast<double>(line.size());
        bytes /= static_cast<double>(kind.lines.size());
        const double freeNs = kind.refused ? 0.0 : perLine(free, kind, count);
        const double heldNs = perLine(held, kind, count);
        std::printf("%-24s %14.0f %14.0f %16.0f\n", kind.name, freeNs, heldNs,
                    bytes * WIRE_NS_PER_BYTE / 1000.0);
    }
    return 0;
}
