// Every file the program saves, written onto a full disk: the preloaded
// shim fails write() or fsync() with ENOSPC for the target's folder. The
// previous file keeps its bytes, no temporary file stays behind, and the
// error names the file and the system's reason.
#include "answermatcher.h"
#include "atomicfile.h"
#include "controlled.h"
#include "fakelink.h"
#include "fakesource.h"
#include "guard.h"
#include "headlessrecord.h"
#include "historyrecorder.h"
#include "identity.h"
#include "manualclock.h"
#include "pollingcycle.h"
#include "recordingcontrol.h"
#include "resultgrid.h"
#include "rowtable.h"
#include "runhistory.h"
#include "seqfile.h"
#include "session.h"
#include "settings.h"
#include "terminalwindow.h"
#include "testfile.h"
#include "testreport.h"
#include "testwindow.h"
#include "trendwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const QByteArray OLD_BYTES = "previous content\r\n";

// Makes the shim fail Call for files under Folder while it lives.
class DiskFull {
public:
    DiskFull(const QString& folder, const char* call) {
        setenv("TEZ_DISK_FULL_PATH", QFile::encodeName(folder).constData(), 1);
        setenv("TEZ_DISK_FULL_CALL", call, 1);
    }
    ~DiskFull() {
        unsetenv("TEZ_DISK_FULL_PATH");
        unsetenv("TEZ_DISK_FULL_CALL");
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;
};

bool shimLoaded() {
    return dlsym(RTLD_DEFAULT, "tez_disk_full_shim_loaded") != nullptr;
}

QByteArray readAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

CellTable someResults() {
    CellTable results(RESULT_COL_COUNT, 2);
    writeResultTitles(results);
    const QStringList row{" 3", "Output", "220.000", "230.100", "240.000", ""};
    for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
        results.setCells(col, 1, row[col]);
    return results;
}

class DiskFullTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(shimLoaded());
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The writer fails on the full disk and leaves the old file alone.
    void expectOldBytesKept(const QString& name, const std::function<void(const QString&)>& save) {
        SCOPED_TRACE(name.toStdString());
        const QString target = path(name);
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(OLD_BYTES);
        }
        std::string message;
        {
            DiskFull full(dir.path(), GetParam());
            try {
                save(target);
            } catch (const FileError& e) {
                message = e.what();
            }
        }
        EXPECT_NE(message.find(target.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        EXPECT_EQ(readAll(target), OLD_BYTES);
        EXPECT_EQ(QDir(dir.path()).entryList({name + ".*"}, QDir::Files), QStringList{});
        // With room again the same writer replaces the file.
        save(target);
        EXPECT_NE(readAll(target), OLD_BYTES);
    }

    QTemporaryDir dir;
};

TEST_P(DiskFullTest, EveryWriterKeepsThePreviousFile) {
    CellTable steps(TEST_COL_COUNT, 2);
    steps.setCells(COL_COMMAND, 1, "*IDN?");
    CellTable sequence(6, 2);
    sequence.setCells(2, 1, "AC");
    const CellTable results = someResults();
    const ReportHeader header{"Ann", "TEZ Power Source", "0000000001", "24.05.2024"};

    expectOldBytesKept("plain.bin", [](const QString& f) { writeFileAtomically(f, "new"); });
    expectOldBytesKept("TEZCON.cfg", [](const QString& f) {
        ConnectionSettings settings;
        saveSettingsFile(f, settings);
    });
    expectOldBytesKept("steps.tst", [&](const QString& f) { writeTestFile(f, {}, steps); });
    expectOldBytesKept("run.seq", [&](const QString& f) { writeSequenceFile(f, sequence); });
    expectOldBytesKept("run.csv", [&](const QString& f) { exportSequenceCsv(f, sequence); });
    expectOldBytesKept("r.rpt", [&](const QString& f) { writeReportFile(f, header, results); });
    expectOldBytesKept("r.txt", [&](const QString& f) { writeReportText(f, header, results); });
    expectOldBytesKept("r.csv", [&](const QString& f) { writeReportCsv(f, results); });
    Session session;
    Controlled controlled(session);
    TerminalWindow terminal(controlled.controller);
    terminal.logLine("*IDN?");
    expectOldBytesKept("log.txt", [&](const QString& f) { terminal.saveLog(f); });

    // The trend's exports report through a message, not an exception.
    QMainWindow main;
    RecordingControl recording(&main, controlled.controller);
    TrendWindow trend(recording);
    auto orThrow = [](bool written, const QString& why) {
        if (!written)
            throw FileError(why.toStdString());
    };
    expectOldBytesKept("trend.csv", [&](const QString& f) {
        QString why;
        orThrow(trend.exportCsv(f, &why), why);
    });
    expectOldBytesKept("trend.png", [&](const QString& f) {
        QString why;
        orThrow(trend.savePng(f, &why), why);
    });
}

INSTANTIATE_TEST_SUITE_P(FailingCall, DiskFullTest, ::testing::Values("write", "fsync"));

// The recording without a window on a disk that fills up as it records:
// the reason is named, exit 2, and every row in the file is whole.
TEST(DiskFullRecording, AFullDiskNamesTheReasonAndKeepsTheWholeRowsWritten) {
    ASSERT_TRUE(shimLoaded());
    QTemporaryDir dir;
    ManualClock clock;
    FakeLinks fakes{nullptr, nullptr, &clock};
    Session session(clock, fakes.factory());
    SourceModel model;
    SourceController controller(session, model);
    controller.setTimersEnabled(false);
    FakeSource source;
    fakes.source->responder = [&source](const QByteArray& query) { return source(query); };
    RecordOptions options;
    options.file = dir.filePath("burnin.csv");
    options.durationS = 120;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    setenv("TEZ_DISK_FULL_AFTER", "900", 1);
    int code = -1;
    {
        DiskFull full(dir.path(), "write");
        HeadlessRecorder recording(options, outStream, errStream);
        ASSERT_TRUE(recording.takeTarget());
        recording.start(controller);
        while (!recording.due()) {
            clock.advanceMs(AnswerMatcher::TICK_MS);
            controller.tick();
            fakes.source->respond();
        }
        code = recording.finish();
    }
    unsetenv("TEZ_DISK_FULL_AFTER");
    EXPECT_EQ(code, RECORD_FAILED);
    EXPECT_TRUE(err.contains("No space left on device")) << err.toStdString();
    const QList<QByteArray> lines = readAll(options.file).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines.last().isEmpty()) << "the last row is whole";
    for (const QByteArray& line : lines.mid(0, lines.size() - 1))
        EXPECT_EQ(line.count(','), 12) << line.data();
    EXPECT_LE(QFileInfo(options.file).size(), 900);
}

TEST(DiskFullWindow, ReportSaveShowsTheMessageAndKeepsTheResults) {
    ASSERT_TRUE(shimLoaded());
    QTemporaryDir dir;
    QStringList messages;
    setTezErrorReporter([&](const QString& message) { messages << message; });
    {
        // The window opens the source's port: there is none here.
        QTemporaryDir noPorts;
        qputenv("TEZ_PORT_DIR", QFile::encodeName(noPorts.path()));
        Session session;
        Controlled controlled(session);
        TestWindow window(controlled.controller);
        const CellTable results = someResults();
        window.resultGrid->setGridRowCount(2);
        for (std::int32_t col = 0; col < RESULT_COL_COUNT; ++col)
            window.resultGrid->setCells(col, 1, results.cells(col, 1));
        const QString target = dir.filePath("r.rpt");
        DiskFull full(dir.path(), "write");
        tezGuard([&] { window.saveReport(target); });
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(target) && messages[0].contains("No space left on device"))
            << messages[0].toStdString();
        EXPECT_EQ(window.resultGrid->gridRowCount(), 2);
        EXPECT_EQ(window.resultGrid->cells(3, 1), "230.100");
        EXPECT_FALSE(QFile::exists(target));
    }
    setTezErrorReporter({});
    qunsetenv("TEZ_PORT_DIR");
}

// The history on a full disk: the run's recording stops with one message
// naming the reason, nothing raises into the run, and with room again the
// next run is recorded and the chain still fits.
TEST(DiskFullHistory, TheRunGoesOnAndTheFailureIsSaidOnce) {
    ASSERT_TRUE(shimLoaded());
    QTemporaryDir dir;
    const QString file = dir.filePath("history.sqlite");
    for (const char* fullFrom : {"start", "rows", "end"}) {
        SCOPED_TRACE(fullFrom);
        HistoryRecorder recorder(file);
        QStringList failures;
        recorder.onFailure = [&failures](const QString& why) { failures << why; };
        std::unique_ptr<DiskFull> full;
        const auto fillUpAt = [&](const char* stage) {
            if (std::strcmp(stage, fullFrom) == 0)
                full = std::make_unique<DiskFull>(dir.path(), "write");
        };
        // The first run makes the file and its tables while there is room.
        fillUpAt("start");
        recorder.runStarted({"CI", "U1", fullFrom, "15.12.26"});
        fillUpAt("rows");
        for (std::int32_t row = 1; row <= 3; ++row)
            recorder.resultRowAdded(row, {QString::number(row), "a", "1", "2", "3", ""}, {});
        fillUpAt("end");
        recorder.reportSaved(dir.filePath("r.rpt"), "report");
        recorder.runEnded(0, QString());
        // The writer's thread has met the full disk by now.
        recorder.flush();
        EXPECT_TRUE(recorder.failed());
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains(file) && failures[0].contains("full", Qt::CaseInsensitive))
            << failures[0].toStdString();
        full.reset();
        recorder.runStarted({"CI", "U1", "after", "15.12.26"});
        recorder.runEnded(0, QString());
        recorder.flush();
        EXPECT_FALSE(recorder.failed());
    }
    RunHistory history(file, RunHistory::Access::ReadOnly);
    EXPECT_EQ(history.runsOf("after").size(), 3);
    EXPECT_TRUE(history.checkChain().intact);
}

} // namespace

// Starts the program again with the shim preloaded when it is not. The
// sanitizer runtimes then no longer come first in the library list, which
// is harmless here.
int main(int argc, char** argv) {
    if (!shimLoaded()) {
        std::string preload = DISK_FULL_SHIM;
        if (const char* more = std::getenv("LD_PRELOAD"); more && *more)
            preload += std::string(":") + more;
        setenv("LD_PRELOAD", preload.c_str(), 1);
        std::string asan = "verify_asan_link_order=0";
        if (const char* more = std::getenv("ASAN_OPTIONS"); more && *more)
            asan += std::string(":") + more;
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
