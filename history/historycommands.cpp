/*
 * Answers the history modes of the command line and turns their outcome into an exit code.
 * isHistoryCommand() looks at the raw arguments, and historyCommandMain() takes the parsed ones,
 * checks that just one mode is set and hands over to the function for it. Each of these opens the
 * history read-only, prints its findings to one stream and its errors to the other, and turns
 * exceptions into HISTORY_ERROR.
 */
#include "historycommands.h"

#include "runhistory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstring>
#include <exception>

namespace {

// QCommandLineParser wants option names without dashes. isHistoryCommand() has its own list with
// them, so a new or renamed mode has to be changed in both places.
const char* const HISTORY = "history";
const char* const VERIFY = "verify";
const char* const VERIFY_HISTORY = "verify-history";

} // namespace

void addHistoryOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        HISTORY,
        "Print the recorded runs of serial number SERIAL as CSV with a header row, newest "
        "first, and exit 0 (also when there are none; 2 when the history cannot be read).",
        "SERIAL"));
    parser.addOption(QCommandLineOption(
        VERIFY,
        "Exit 0 and name the run when FILE.rpt holds the bytes recorded for a run's report; "
        "exit 1 when they differ or no run recorded it; 2 on errors.",
        "FILE.rpt"));
    parser.addOption(QCommandLineOption(
        VERIFY_HISTORY, "Check the chain of recorded runs: exit 0 when every record fits, 1 "
                        "naming the first record that does not, 2 on errors."));
}

// Works without a parser or an application object. "--history" and "--history=42" match,
// "--historyx" does not. "--verify-history" fails against "--verify", because a '-' follows, and
// then matches the third name.
bool isHistoryCommand(int argc, char** argv) {
    for (int index = 1; index < argc; ++index)
        for (const char* name : {"--history", "--verify", "--verify-history"}) {
            const std::size_t length = std::strlen(name);
            // Equal first characters prove that the argument is at least that long, so reading the
            // character at length stays inside the string or hits its end.
            if (std::strncmp(argv[index], name, length) == 0 &&
                (argv[index][length] == '\0' || argv[index][length] == '='))
                return true;
        }
    return false;
}

int printHistory(const QString& historyFile, const QString& serial, QTextStream& out,
                 QTextStream& err) {
    try {
        RunHistory history(historyFile, RunHistory::Access::ReadOnly);
        const QList<RunRecord> runs = history.runsOf(serial);
        // The header is printed even when the serial number has no runs, so the output is valid
        // CSV in that case too.
        out << historyCsvHeader() << '\n';
        for (const RunRecord& run : runs)
            out << historyCsvLine(run) << '\n';
        out.flush();
        return HISTORY_OK;
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return HISTORY_ERROR;
    }
}

int verifyReport(const QString& historyFile, const QString& reportFile, QTextStream& out,
                 QTextStream& err) {
    QFile file(reportFile);
    if (!file.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("Report \"%1\" cannot be read: %2")
                   .arg(reportFile, file.errorString())
            << Qt::endl;
        return HISTORY_ERROR;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got and does not report a failure, so the error state is asked
    // separately. Otherwise a partly read report would be called changed.
    if (file.error() != QFileDevice::NoError) {
        err << QStringLiteral("Report \"%1\" cannot be read: %2")
                   .arg(reportFile, file.errorString())
            << Qt::endl;
        return HISTORY_ERROR;
    }
    try {
        RunHistory history(historyFile, RunHistory::Access::ReadOnly);
        const ReportCheck check = history.checkReport(reportFile, bytes);
        // The three texts go into one arg() call, which fills them in a single pass; a serial
        // number containing "%3" is therefore not taken for a placeholder. The text is used for
        // the two results that name a run.
        const QString run = QStringLiteral("run %1 (serial %2, started %3 on %4)")
                                .arg(check.runId)
                                .arg(check.serial, check.started, check.station);
        switch (check.result) {
        case ReportCheck::Recorded:
            out << "VERIFIED: \"" << reportFile << "\" is the report recorded for " << run
                << Qt::endl;
            return HISTORY_OK;
        case ReportCheck::Differs:
            out << "CHANGED: \"" << reportFile << "\" differs from the report recorded for " << run
                << Qt::endl;
            return HISTORY_MISMATCH;
        // Leaves the switch for the message below, which names no run.
        case ReportCheck::NotRecorded:
            break;
        }
        out << "NOT RECORDED: no run in " << historyFile
            << " recorded a report with the bytes of \"" << reportFile << "\"" << Qt::endl;
        return HISTORY_MISMATCH;
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return HISTORY_ERROR;
    }
}

int verifyHistory(const QString& historyFile, QTextStream& out, QTextStream& err) {
    try {
        RunHistory history(historyFile, RunHistory::Access::ReadOnly);
        const ChainCheck check = history.checkChain();
        if (!check.intact) {
            out << "BROKEN: " << check.firstBad << " does not fit the chain: " << check.problem
                << " (" << check.records << " records before it fit)" << Qt::endl;
            return HISTORY_MISMATCH;
        }
        out << "INTACT: " << check.records << " records in " << historyFile << " fit the chain";
        // Open runs have no place in the chain yet, so they are mentioned but do not change the
        // exit code.
        if (check.openRuns > 0)
            out << "; " << check.openRuns << " runs not closed (running, or their program "
                << "ended first) are outside it";
        out << Qt::endl;
        return HISTORY_OK;
    } catch (const std::exception& e) {
        err << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return HISTORY_ERROR;
    }
}

int historyCommandMain(int argc, char** argv, const QCommandLineParser& parser) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Counts the modes given: "--history 42 --verify a.rpt" makes 2 and is refused, as is a stray
    // argument after a single mode.
    const int modes =
        int(parser.isSet(HISTORY)) + int(parser.isSet(VERIFY)) + int(parser.isSet(VERIFY_HISTORY));
    if (modes != 1 || !parser.positionalArguments().isEmpty()) {
        err << "--history, --verify and --verify-history take no other arguments and exclude "
               "each other"
            << Qt::endl;
        return HISTORY_ERROR;
    }
    const QString file = historyFileName();
    if (parser.isSet(HISTORY))
        return printHistory(file, parser.value(HISTORY), out, err);
    if (parser.isSet(VERIFY))
        return verifyReport(file, parser.value(VERIFY), out, err);
    // Needs no test of its own, since exactly one mode is set and the other two have returned.
    return verifyHistory(file, out, err);
}
