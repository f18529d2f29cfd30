/*
 * Answers the history's command-line modes on the console and turns each outcome into exit code 0,
 * 1 or 2. historyCommandMain checks how the options combine, loads the station settings, resolves
 * them to a HistoryPlace and hands that to one print or verify function. Those do their work
 * inside answer(), so a std::exception on the way ends as a line on err and exit 2. Tables and
 * verdicts go to out, which keeps them apart from messages about trouble. The two verify modes
 * share auditChain and chainFault and so judge a chain alike.
 */
#include "historycommands.h"

#include "atomicfile.h"
#include "chainaudit.h"
#include "historyview.h"
#include "linefigures.h"
#include "recordhash.h"
#include "runhistory.h"
#include "stationkey.h"
#include "textfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>
#include <exception>

namespace {

// The names stand without dashes, as QCommandLineParser wants them. The same constants register an
// option, find it in raw argv and query it later; the help and error texts spell the names out
// separately.
const char* const HISTORY = "history";
const char* const VERIFY = "verify";
const char* const VERIFY_HISTORY = "verify-history";
const char* const YIELD = "yield";
const char* const CPK = "cpk";
const char* const SINCE = "since";
const char* const STATION = "station";
const char* const STATION_KEY = "station-key";
const char* const LOCAL = "local";

// The modes; --since, --station and --local go with some of them.
const char* const MODES[] = {HISTORY, VERIFY, VERIFY_HISTORY, YIELD, CPK, STATION_KEY};

QString reason(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

// Runs a mode; a failure is said on Err and is exit 2.
template <class Mode> int answer(QTextStream& err, Mode mode) {
    // The CSV modes fetch their data before they print the header, so a query that throws leaves
    // out empty instead of holding half a table.
    try {
        return mode();
    } catch (const std::exception& e) {
        err << reason(e) << Qt::endl;
        return HISTORY_ERROR;
    }
}

// The last three texts go in with one arg() call, which replaces its markers in a single pass: a
// serial that itself contains "%3" is printed as it is and does not swallow the start time.
QString runName(const ReportCheck& check) {
    return QStringLiteral("run %1 (serial %2, started %3 on %4)")
        .arg(check.runId)
        .arg(check.serial, check.started, check.station);
}

// The chain's faults as --verify-history and --verify name them; empty
// when it checks out.
QString chainFault(const ChainAudit& audit, const QString& file) {
    // The order matters: without a file there is no chain to judge, and a break in the local chain
    // is named before a disagreement with the server.
    if (audit.fileMissing)
        return QStringLiteral("there is no history at %1 (it was deleted, or nothing was ever "
                              "recorded here)")
            .arg(file);
    if (!audit.chain.intact)
        return QStringLiteral("%1 does not fit the chain: %2 (%3 records before it fit)")
            .arg(audit.chain.firstBad, audit.chain.problem)
            .arg(audit.chain.records);
    // A serverFault counts as a broken chain. A serverProblem, meaning the server could not be
    // asked, is not reported here, so callers must test it themselves before they claim success.
    return audit.serverFault;
}

} // namespace

void addHistoryOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        HISTORY,
        "Print the recorded runs of serial number SERIAL as CSV with a header row, newest "
        "first: this station's and, when the station file names a history server, the line's; "
        "each marked sent, pending or local. Exit 0 (also when there are none; 2 when the "
        "history cannot be read).",
        "SERIAL"));
    parser.addOption(QCommandLineOption(
        VERIFY,
        "Exit 0 and name the run when FILE.rpt holds the bytes recorded for a run's report and "
        "the run's record is in a chain that checks out; exit 1 when they differ, no run "
        "recorded it or the chain does not check out; 2 on errors.",
        "FILE.rpt"));
    parser.addOption(QCommandLineOption(
        VERIFY_HISTORY,
        "Check the chain of recorded runs and every signature (with a history server, also "
        "against the chain's head there): exit 0 when it checks out, 1 naming what does not "
        "(also a missing history), 2 on errors. The last line is the chain's head."));
    parser.addOption(QCommandLineOption(
        YIELD,
        "Print first-pass yield, retests and runs per station and day (UTC) as CSV, from the "
        "history server when the station file names one, else from this station's history."));
    parser.addOption(QCommandLineOption(
        CPK,
        "Print the mean, standard deviation and Cpk of the results of step STEP against its "
        "limits as CSV, per station and part (unit); a Cpk below 1.33 is flagged.",
        "STEP"));
    parser.addOption(QCommandLineOption(
        SINCE, "With --yield or --cpk: only runs started on DATE (YYYY-MM-DD, UTC) or later.",
        "DATE"));
    parser.addOption(QCommandLineOption(
        STATION_KEY,
        "Print this station's public signing key (made at its first use), as it is registered "
        "on the history server."));
    parser.addOption(QCommandLineOption(
        LOCAL, "With --yield or --cpk: from this station's own history even when the station "
               "file names a history server."));
}

QStringList historyOptionNames() {
    QStringList names;
    // A mode added to MODES appears here, in the argv scan and in the count of modes; its option,
    // its dispatch and the usage message need their own change.
    for (const char* mode : MODES)
        names << QString::fromLatin1(mode);
    names << SINCE << STATION << LOCAL;
    return names;
}

bool isHistoryCommand(int argc, char** argv) {
    for (int index = 1; index < argc; ++index)
        for (const char* mode : MODES) {
            // The character after the name decides, because "verify" also starts "verify-history".
            // For "--verify-history" the mode "verify" (length 6) finds '-' at index 8 and is
            // passed over, while "verify-history" (length 14) finds the end at index 16. Reading
            // that index is within the string because the comparisons before it matched everything
            // up to there.
            const std::size_t length = std::strlen(mode);
            const char* argument = argv[index];
            if (std::strncmp(argument, "--", 2) == 0 &&
                std::strncmp(argument + 2, mode, length) == 0 &&
                (argument[2 + length] == '\0' || argument[2 + length] == '='))
                return true;
        }
    return false;
}

int printHistory(const HistoryPlace& place, const QString& serial, QTextStream& out,
                 QTextStream& err) {
    return answer(err, [&] {
        HistoryView view(place);
        // An unreachable server does not fail this mode: the warning goes to err, the local runs
        // follow and the exit code stays 0.
        if (!view.serverProblem().isEmpty())
            err << view.serverProblem() << "; this station's runs alone follow" << Qt::endl;
        const QList<RunRecord> runs = view.runsOf(serial);
        out << historyCsvHeader() << '\n';
        for (const RunRecord& run : runs)
            out << historyCsvLine(run) << '\n';
        // Rows end in '\n' and not Qt::endl, so they are buffered; this writes out what is left
        // before the exit code is returned.
        out.flush();
        return HISTORY_OK;
    });
}

int verifyReport(const HistoryPlace& place, const QString& reportFile, QTextStream& out,
                 QTextStream& err) {
    // The file is read outside answer() so that a read failure gets a message naming the report.
    QByteArray bytes;
    try {
        // A FIFO or device is refused before anything is read from it.
        bytes = readFileBytes(reportFile);
    } catch (const FileError& e) {
        err << QStringLiteral("Report \"%1\" cannot be read: %2").arg(reportFile, reason(e))
            << Qt::endl;
        return HISTORY_ERROR;
    }
    return answer(err, [&] {
        HistoryView view(place);
        // A report that differs or is not recorded is answered from this check alone; the costlier
        // audit of the chain runs only for bytes that are on record.
        const ReportCheck check = view.local().checkReport(reportFile, bytes);
        switch (check.result) {
        case ReportCheck::Differs:
            out << "CHANGED: \"" << reportFile << "\" differs from the report recorded for "
                << runName(check) << Qt::endl;
            return HISTORY_MISMATCH;
        case ReportCheck::NotRecorded:
            out << "NOT RECORDED: no run in " << place.file
                << " recorded a report with the bytes of \"" << reportFile << "\"" << Qt::endl;
            return HISTORY_MISMATCH;
        case ReportCheck::Recorded:
            break;
        }
        // The bytes are on record; the record counts only inside a chain
        // that checks out.
        const ChainAudit audit = auditChain(view, place);
        QString fault = chainFault(audit, place.file);
        // Position 0 means the run has no place in the chain, and a position past the audited head
        // was not covered by the audit. With the head at 17, a run at 18 is refused although the
        // 17 records fit.
        if (fault.isEmpty() && (check.position == 0 || check.position > audit.chain.head.position))
            fault = QStringLiteral("its run holds no place in the chain");
        // A chain cut short or written anew can still fit together by itself. The head printed in
        // the report is a witness from outside: if it names position 17, the history must still
        // hold that same hash at 17. A report without a head skips this test.
        if (fault.isEmpty())
            if (const std::optional<ChainHead> head = chainHeadInReport(bytes))
                if (view.local().hashAt(head->position) != head->hash)
                    fault = QStringLiteral("the report names the chain's head %1, which this "
                                           "history does not hold: records were removed or the "
                                           "chain was written again since")
                                .arg(head->text());
        if (!fault.isEmpty()) {
            out << "BROKEN: \"" << reportFile << "\" is the report recorded for " << runName(check)
                << ", but " << fault << Qt::endl;
            return HISTORY_MISMATCH;
        }
        // A fault found locally outranks an unreachable server and gives 1. Without a fault the
        // answer is still 2, not 0, since the check against the server was due and did not happen.
        if (!audit.serverProblem.isEmpty()) {
            err << "Not checked against the history server: " << audit.serverProblem << Qt::endl;
            return HISTORY_ERROR;
        }
        out << "VERIFIED: \"" << reportFile << "\" is the report recorded for " << runName(check)
            << ", record " << check.position << " of a chain that checks out" << Qt::endl;
        return HISTORY_OK;
    });
}

int verifyHistory(const HistoryPlace& place, QTextStream& out, QTextStream& err) {
    return answer(err, [&] {
        HistoryView view(place);
        const ChainAudit audit = auditChain(view, place);
        const QString fault = chainFault(audit, place.file);
        if (!fault.isEmpty()) {
            out << "BROKEN: " << fault << Qt::endl;
            // A missing file has no head to print, so this is the one broken case without a
            // "Head:" line.
            if (!audit.fileMissing)
                out << "Head: " << audit.chain.head.text() << " (the newest record that fits)"
                    << Qt::endl;
            return HISTORY_MISMATCH;
        }
        const ChainCheck& chain = audit.chain;
        out << "INTACT: " << chain.records << " records in " << place.file
            << " fit the chain and their signatures";
        // These clauses extend the sentence begun above, and the line ends only after both.
        // Keyless records are counted apart because no signature vouches for them; open runs do
        // not count as a fault.
        if (chain.keylessRecords > 0)
            out << " (" << chain.keylessRecords
                << " from before records were signed carry hashes alone)";
        if (chain.openRuns > 0)
            out << "; " << chain.openRuns << " runs not closed (running, or their program "
                << "ended first) are outside it";
        out << Qt::endl;
        // The line is left out when the server was not checked. A server that was checked but
        // holds no head yet is no fault either.
        if (audit.serverChecked)
            out << "Anchored: "
                << (audit.anchor
                        ? QStringLiteral("the history server's head of this chain, position %1, "
                                         "is in it")
                              .arg(audit.anchor->position)
                        : QStringLiteral("the history server holds no head of this chain yet"))
                << Qt::endl;
        out << "Head: "
            << (chain.head.isEmpty() ? QStringLiteral("none (no records yet)") : chain.head.text())
            << Qt::endl;
        // This comes after the local result has been printed, so out can say INTACT while the exit
        // code is 2. Callers must go by the code.
        if (!audit.serverProblem.isEmpty()) {
            err << "Not checked against the history server: " << audit.serverProblem << Qt::endl;
            return HISTORY_ERROR;
        }
        return HISTORY_OK;
    });
}

int printYield(const HistoryPlace& place, const YieldQuery& query, bool localOnly, QTextStream& out,
               QTextStream& err) {
    return answer(err, [&] {
        HistoryView view(place, localOnly);
        // With localOnly the view is told to leave the server out, so lineStore() is where the
        // choice of source takes effect. No matching runs still give the header and exit 0.
        const QList<YieldLine> lines = view.lineStore().yieldLines(query);
        out << yieldCsvHeader() << '\n';
        for (const YieldLine& line : lines)
            out << yieldCsvLine(line) << '\n';
        out.flush();
        return HISTORY_OK;
    });
}

int printCpk(const HistoryPlace& place, const CpkQuery& query, bool localOnly, QTextStream& out,
             QTextStream& err) {
    return answer(err, [&] {
        HistoryView view(place, localOnly);
        // The store feeds its results into the tally, and the figures are read from it only once
        // stepResults has returned.
        CpkTally tally;
        view.lineStore().stepResults(query, tally);
        out << cpkCsvHeader() << '\n';
        for (const CpkLine& line : tally.lines())
            out << cpkCsvLine(line) << '\n';
        out.flush();
        return HISTORY_OK;
    });
}

int printStationKey(const HistoryPlace& place, QTextStream& out, QTextStream& err) {
    return answer(err, [&] {
        // This opens no history and asks no server. It can write to disk, though, because the key
        // file is created when there is none.
        out << StationKey::loadOrCreate(place.keyFile).publicKeyHex() << Qt::endl;
        return HISTORY_OK;
    });
}

int historyCommandMain(int argc, char** argv, const QCommandLineParser& parser) {
    // The application object is made here, and Qt allows one at a time, so the caller must not
    // already hold one.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    int modes = 0;
    for (const char* mode : MODES)
        modes += int(parser.isSet(mode));
    const bool lineFigures = parser.isSet(YIELD) || parser.isSet(CPK);
    // Exactly one mode must be set: --history with --yield counts 2 and is refused, as is a count
    // of 0 or a stray argument.
    if (modes != 1 || !parser.positionalArguments().isEmpty()) {
        err << "--history, --verify, --verify-history, --yield, --cpk and --station-key take no "
               "other arguments and exclude each other"
            << Qt::endl;
        return HISTORY_ERROR;
    }
    if (!lineFigures && (parser.isSet(SINCE) || parser.isSet(LOCAL))) {
        err << "--since and --local go with --yield or --cpk" << Qt::endl;
        return HISTORY_ERROR;
    }
    // CpkQuery is built without a station, so --station beside --cpk would be dropped silently if
    // it were let through.
    if (parser.isSet(STATION) && !parser.isSet(YIELD)) {
        err << "--station NAME goes with --yield" << Qt::endl;
        return HISTORY_ERROR;
    }
    // Without --since this stays a null date and is passed on as such. A date that does not exist,
    // such as 2023-02-30, parses to an invalid one and is refused.
    QDate since;
    if (parser.isSet(SINCE)) {
        since = QDate::fromString(parser.value(SINCE), Qt::ISODate);
        if (!since.isValid()) {
            err << "--since takes a date as YYYY-MM-DD, not '" << parser.value(SINCE) << "'"
                << Qt::endl;
            return HISTORY_ERROR;
        }
    }
    // Settings are loaded after the option checks, so wrong usage is reported without touching the
    // station file. An unusable file stops the command, as the place of the history comes from it.
    QString stationError;
    const StationSettings station = loadStationSettings(defaultStationFile(), &stationError);
    if (!stationError.isEmpty()) {
        err << "The station file cannot be used: " << stationError << Qt::endl;
        return HISTORY_ERROR;
    }
    const HistoryPlace place = historyPlace(station);
    if (parser.isSet(HISTORY))
        return printHistory(place, parser.value(HISTORY), out, err);
    if (parser.isSet(VERIFY))
        return verifyReport(place, parser.value(VERIFY), out, err);
    if (parser.isSet(VERIFY_HISTORY))
        return verifyHistory(place, out, err);
    if (parser.isSet(YIELD))
        return printYield(place, YieldQuery{since, parser.value(STATION)}, parser.isSet(LOCAL), out,
                          err);
    if (parser.isSet(CPK))
        return printCpk(place, CpkQuery{parser.value(CPK), since}, parser.isSet(LOCAL), out, err);
    // One mode is known to be set and the other five have returned, so --station-key is what
    // remains. A new mode needs its own branch above, or it would print the key.
    return printStationKey(place, out, err);
}
