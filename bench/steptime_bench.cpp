// Whether test steps keep their time on the wire: tez-control --run-test
// against tez-sim, which logs each line it receives with its time. For each
// case the lines of the run are listed with their time from the run's first
// line beside the time their steps give them; a line sooner than its step
// allows took a step's time away (the burst after "UACTIME" sent a 500 ms
// step and the query it settles for in the same millisecond), a line later
// stretched the run (answers 500 ms and 2 s late once stretched 300 ms
// steps to 800 and 2 300 ms). Cases: after a wait, answers 500 ms, 2 s and
// 6.5 s late, and every answer twice.
//
//   steptime_bench
#include "benchwait.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Step {
    int ms;
    const char* command;
};

struct Case {
    const char* name;
    // Given to tez-sim once the runner has connected (see tez-sim --help).
    const char* fault;
    std::vector<Step> steps;
};

// The test file of Steps: queries listed with limits, commands hidden.
QByteArray testFile(const std::vector<Step>& steps) {
    QByteArray bytes = "Test-File:\r\nReporter:;B\r\nUnit:;U\r\nSerial #:;1\r\n\r\n";
    int row = 1;
    for (const Step& step : steps) {
        const QString command = QString::fromLatin1(step.command);
        const bool query = command.endsWith('?');
        const QString value1 = command == "UACTIME" ? "1000" : "0";
        bytes += QStringLiteral("%1;00.00.%2.%3;%4;%5;0;0;%6;%7;step %1;%8\r\n")
                     .arg(row++, 2)
                     .arg(step.ms / 1000, 2, 10, QLatin1Char('0'))
                     .arg(step.ms % 1000, 3, 10, QLatin1Char('0'))
                     .arg(command, value1, query ? "0" : "", query ? "300" : "", query ? "1" : "0")
                     .toLatin1();
    }
    bytes += QStringLiteral("%1;00.00.00.000;END;0;0;0;;;;1\r\n").arg(row, 2).toLatin1();
    return bytes;
}

struct Logged {
    double seconds;
    QString line;
};

std::vector<Logged> sourceLines(const QString& logFile) {
    std::vector<Logged> lines;
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& entry : log.readAll().split('\n')) {
        const qsizetype at = entry.indexOf(" source < ");
        if (at > 0)
            lines.push_back({entry.left(entry.indexOf(' ')).toDouble(),
                             QString::fromLatin1(entry.mid(at + 10))});
    }
    return lines;
}

// Runs one case; prints its lines and returns the largest deviation from
// the steps' times in ms (negative: a step cut short), or NaN when the run
// could not be made.
double runCase(const Case& c, const QString& folder) {
    QDir dir(folder);
    const QString log = dir.filePath(QStringLiteral("sim.log"));
    QFile::remove(log);
    QFile test(dir.filePath(QStringLiteral("steps.tst")));
    if (!test.open(QIODevice::WriteOnly))
        return std::nan("");
    test.write(testFile(c.steps));
    test.close();

    QProcess sim;
    const QString portDir = dir.filePath(QStringLiteral("ports"));
    qputenv("TEZ_PORT_DIR", portDir.toLocal8Bit());
    sim.start(QStringLiteral(TEZ_BINARY_DIR) + "/sim/tez-sim",
              QStringList{"--port-dir", portDir, "--log", log});
    if (!sim.waitForStarted(5000) ||
        !waitFor([&sim] { return sim.readAllStandardOutput().contains("ready"); }, 5000))
        return std::nan("");
    QProcess runner;
    runner.setWorkingDirectory(folder);
    runner.start(QStringLiteral(TEZ_BINARY_DIR) + "/app/tez-control",
                 {"--run-test", test.fileName(), "--report", dir.filePath("out.rpt")});
    // The fault starts with the run, after the identification.
    QByteArray out;
    waitFor(
        [&] {
            out += runner.readAllStandardOutput();
            return out.contains("Connected: ") || runner.state() == QProcess::NotRunning;
        },
        10000);
    if (c.fault) {
        sim.write(QByteArray(c.fault) + '\n');
        sim.waitForBytesWritten(5000);
    }
    runner.waitForFinished(60000);
    out += runner.readAllStandardOutput();
    QFile::remove(dir.filePath(QStringLiteral("out.rpt")));
    // The sim has logged every line of the runner's once it logs one after.
    {
        QFile port(portDir + "/COM2");
        if (port.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            port.write("MARK\n");
    }
    waitFor(
        [&log] {
            const std::vector<Logged> lines = sourceLines(log);
            return !lines.empty() && lines.back().line == QLatin1String("MARK");
        },
        5000);
    sim.terminate();
    sim.waitForFinished(5000);

    std::vector<Logged> lines = sourceLines(log);
    // The run's lines: after the identification, before the mark.
    lines.erase(lines.begin(), std::find_if(lines.begin(), lines.end(), [](const Logged& l) {
                    return l.line != QLatin1String("*IDN?");
                }));
    if (!lines.empty() && lines.back().line == QLatin1String("MARK"))
        lines.pop_back();
    // The runner's verdict line.
    const qsizetype verdict = std::max(out.indexOf("PASSED:"), out.indexOf("FAILED:"));
    std::printf("%s (%s):\n", c.name,
                verdict < 0 ? "no verdict"
                            : out.mid(verdict, out.indexOf('\n', verdict) - verdict).constData());
    double worst = 0;
    std::size_t step = 0;
    int stepStartMs = 0;
    for (const Logged& logged : lines) {
        // A query the line could not take within its step is not on the
        // wire; its step still took its time.
        while (step < c.steps.size() && logged.line != QLatin1String(c.steps[step].command)) {
            stepStartMs += std::max(c.steps[step].ms, 100);
            ++step;
        }
        if (step >= c.steps.size())
            break;
        const double atMs = (logged.seconds - lines.front().seconds) * 1000.0;
        // The run's first line is the clock's zero; the wait's end is too.
        if (QLatin1String(c.steps[step].command) == QLatin1String("UACTIME"))
            stepStartMs = static_cast<int>(std::lround(atMs));
        const double off = atMs - stepStartMs;
        if (std::fabs(off) > std::fabs(worst))
            worst = off;
        std::printf("  %-18s at %8.1f ms  (its step at %6d ms: %+6.1f ms)\n",
                    logged.line.toLatin1().constData(), atMs, stepStartMs, off);
        stepStartMs += std::max(c.steps[step].ms, 100);
        ++step;
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("TEZ_GUARD_PROGRAM"))
        qputenv("TEZ_GUARD_PROGRAM", TEZ_BINARY_DIR "/app/tez-guard");
    SettingsRecord record;
    record.portNumber = 2;
    record.baud = 19200;
    QFile settings(QDir(folder.path()).filePath("TEZCON.cfg"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(encodeSettingsRecord(record));
    settings.close();

    const std::vector<Step> waited{{0, "@STARTTIME"},
                                   {0, "UACTIME"},
                                   {500, "SOUR:VOLTAC,100"},
                                   {0, "MEAS:VOLT?"},
                                   {0, "SOUR:VOLTAC,2"}};
    const std::vector<Step> queries{{300, "SOUR:VOLTAC,1"}, {300, "MEAS:VOLT?"},
                                    {300, "MEAS:VOLT?"},    {300, "SOUR:VOLTAC,2"},
                                    {300, "MEAS:VOLT?"},    {300, "SOUR:VOLTAC,3"},
                                    {300, "SOUR:VOLTAC,4"}};
    const Case cases[] = {
        {"after UACTIME 1000", nullptr, waited},
        {"answers 500 ms late", "delay 500", queries},
        {"answers 2 s late", "delay 2000", queries},
        {"answers 6.5 s late", "delay 6500", queries},
        {"every answer twice", "answer-twice on", queries},
    };
    std::printf("Test steps on the wire (tez-sim's log), each line against the time its "
                "steps give it:\n");
    std::vector<double> worst;
    for (const Case& c : cases)
        worst.push_back(runCase(c, folder.path()));
    std::printf("\nLargest deviation from the steps' times:\n");
    bool kept = true;
    for (std::size_t index = 0; index < worst.size(); ++index) {
        std::printf("  %-22s %+8.1f ms\n", cases[index].name, worst[index]);
        // A line sooner than its step cut a step short; much later, it
        // stretched one (the timer's own latency is a millisecond or two).
        kept = kept && !std::isnan(worst[index]) && worst[index] > -2.0 && worst[index] < 50.0;
    }
    std::printf("steps kept their time: %s\n", kept ? "yes" : "NO");
    return kept ? 0 : 1;
}
