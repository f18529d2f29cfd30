// The test window and the variable prompt, driven directly: handlers are
// called or buttons clicked, the run clock is ticked by calling runTick.
#include "controlled.h"
#include "testwindow.h"
#include "variableprompt.h"

#include "atomicfile.h"
#include "enginefixture.h"
#include "gpib32.h"
#include "gpibgate.h"
#include "gpiblink.h"
#include "guard.h"
#include "historyrecorder.h"
#include "palettes.h"
#include "required.h"
#include "resultgrid.h"
#include "runhistory.h"
#include "session.h"
#include "stringgrid.h"

#include "qtprint.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>

namespace {

// Acts on the variable prompt once it is open: it exists only while its
// question is asked.
void onPrompt(std::function<void(VariablePromptDialog& dialog)> act) {
    // A zero timer fires in the next event loop that runs. The prompt blocks its caller in a loop
    // of its own, so onPrompt has to be called before the prompt opens.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<VariablePromptDialog*>(QApplication::activeModalWidget());
        // The cast gives null when no modal window is open or when it is of another type; act must
        // not be called then.
        if (!dialog) {
            ADD_FAILURE() << "no variable prompt open";
            return;
        }
        act(*dialog);
    });
}

// Each test gets a new window on a link of its own. Errors meant for the operator land in
// messages, so a test can check their text and their number.
class TestWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        setTezErrorReporter([this](const QString& message) { messages << message; });
        window = new TestWindow(link);
        // A fixed date keeps the expected texts the same on each day; resetForm, called after it,
        // brings it into the form.
        window->engine().reportDate = "24.05.2024";
        window->resetForm();
    }
    void TearDown() override {
        // The window goes first, while the reporter is still in place. The reporter holds a
        // pointer to this fixture, so it must be taken out before the fixture is destroyed.
        delete window;
        setTezErrorReporter(nullptr);
    }

    // Arguments left out are written as empty cells, so a row used again keeps no old limits or
    // comment. Its time, value and Show cells stay as they are.
    void setStep(std::int32_t row, const QString& command, const QString& lower = QString(),
                 const QString& upper = QString(), const QString& comment = QString()) {
        window->stepGrid->setCells(COL_COMMAND, row, command);
        window->stepGrid->setCells(COL_LOWER, row, lower);
        window->stepGrid->setCells(COL_UPPER, row, upper);
        window->stepGrid->setCells(COL_COMMENT, row, comment);
    }
    // Reads the "text" property, which labels, edits and buttons share. A missing control gives a
    // text that no caption equals, so the test fails with its name instead of crashing.
    QString text(const char* name) const {
        const QObject* control = window->findChild<QObject*>(name);
        return control ? control->property("text").toString() : QStringLiteral("<missing>");
    }
    TestRunState& state() { return window->engine().state(); }
    // Ticks while the run clock is on.
    void runToTheEnd() {
        // The limit of 1000 ticks ends the test if a run never stops by itself.
        for (int tick = 0; tick < 1000 && window->runTimer->isActive(); ++tick)
            window->runTick();
    }

    // Takes the place of the devices: what goes to the source is collected in link.source in the
    // order sent, line ends included.
    FakeTestLink link;
    TestWindow* window = nullptr;
    QStringList messages;
};

// A run in the window goes into the history with its rows and its
// automatic save; a history that cannot be written stops nothing and shows
// a red warning and one message.
TEST_F(TestWindowTest, RunsAreOnRecordAndAFailedHistoryIsShown) {
    // The same steps run twice, first with a working history and then with one that cannot be
    // opened. The report is named after unit and serial number.
    QTemporaryDir dir;
    window->engine().autoSaveFolder = dir.path() + "/";
    window->autoSaveCheck->setChecked(true);
    window->serialEdit->setText("77");
    setStep(1, "SOUR:VOLTAC,230", "", "", "set");
    setStep(2, "END");
    window->startClicked();
    runToTheEnd();
    // The history's writer thread has the run on disk.
    window->history().flush();
    const QString report = dir.filePath("TEZ Power Source-77.rpt");
    ASSERT_TRUE(QFile::exists(report));
    {
        // A second, read-only access to the file the window writes. The block closes it again
        // before the history is blocked below.
        RunHistory history(historyFileName(), RunHistory::Access::ReadOnly);
        const QList<RunRecord> runs = history.runsOf("77");
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(verdictText(runs[0]), "PASSED");
        EXPECT_EQ(runs[0].end.reportPath, report);
        EXPECT_EQ(history.rows(runs[0].id).value(0).comment, "set");
        QFile saved(report);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(history.checkReport(report, saved.readAll()).result, ReportCheck::Recorded);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(window->historyWarningLabel->isHidden());

    // Removed so that the report found at the end can only come from the second run.
    QFile::remove(report);
    // historyFileName follows XDG_DATA_HOME. A folder made under the very name of the history file
    // leaves nothing that could be opened as a file.
    setenv("XDG_DATA_HOME", dir.filePath("blocked").toLocal8Bit().constData(), 1);
    ASSERT_TRUE(QDir().mkpath(historyFileName()));
    // Made after the change, so the new window meets the blocked history. The swap puts it into
    // the fixture's pointer, where TearDown deletes it; the old window is deleted here.
    auto* other = new TestWindow(link);
    std::swap(window, other);
    delete other;
    window->engine().autoSaveFolder = dir.path() + "/";
    window->autoSaveCheck->setChecked(true);
    window->serialEdit->setText("77");
    setStep(1, "SOUR:VOLTAC,230", "", "", "set");
    setStep(2, "END");
    window->startClicked();
    runToTheEnd();
    window->history().flush();
    EXPECT_TRUE(QFile::exists(report));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("NOT updated")) << messages[0].toStdString();
    EXPECT_FALSE(window->historyWarningLabel->isHidden());
}

// Auto Save after a second run of the same unit keeps the first report:
// each record in the history names its own file, which still holds the
// bytes it recorded.
TEST_F(TestWindowTest, AutoSaveKeepsEveryRunsReportAndRecord) {
    QTemporaryDir dir;
    window->engine().autoSaveFolder = dir.path() + "/";
    window->autoSaveCheck->setChecked(true);
    // Set only once, as Start does not advance the serial number: all three runs would by
    // themselves use the same file name.
    window->serialEdit->setText("78");
    // The second run's limits differ, so its report does too. The third repeats the limits of the
    // first and must still get a file of its own.
    const char* const limits[][2] = {{"0", "10"}, {"20", "30"}, {"0", "10"}};
    for (const auto& limit : limits) {
        setStep(1, "C1", limit[0], limit[1], "check");
        setStep(2, "END");
        window->startButton->click();
        runToTheEnd();
    }
    window->history().flush();
    RunHistory history(historyFileName(), RunHistory::Access::ReadOnly);
    const QList<RunRecord> runs = history.runsOf("78");
    ASSERT_EQ(runs.size(), 3);
    // A set drops duplicates, so the comparison at the end fails if two records name the same
    // file.
    QSet<QString> reports;
    for (const RunRecord& run : runs) {
        reports.insert(run.end.reportPath);
        QFile saved(run.end.reportPath);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << run.end.reportPath.toStdString();
        EXPECT_EQ(history.checkReport(run.end.reportPath, saved.readAll()).result,
                  ReportCheck::Recorded)
            << run.end.reportPath.toStdString();
    }
    EXPECT_EQ(reports, (QSet<QString>{dir.filePath("TEZ Power Source-78.rpt"),
                                      dir.filePath("TEZ Power Source-78_1.rpt"),
                                      dir.filePath("TEZ Power Source-78_2.rpt")}));
}

// At its opening size, on a light and a dark palette: the running step's
// result, limits and comment are shown whole (they were 28 pixels wide, so
// "230.001" read "30.001"), and the green "Start" and "Single Step" can be
// read on their buttons.
TEST(TestWindowLook, StepFieldsShowWholeValuesAndTheGreenCaptionsReadOnAnyPalette) {
    // The palette belongs to the whole application and is put back at the end, so that later tests
    // are not changed by this one.
    const QPalette previous = QApplication::palette();
    const QPalette dark = darkPalette();
    FakeTestLink link;
    for (const QPalette& palette : {previous, dark}) {
        QApplication::setPalette(palette);
        TestWindow window(link);
        window.show();
        // The widths can be trusted only after the window has been laid out on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.commentEdit->setText("Output voltage");
        window.lowerLimitEdit->setText("-12345.678");
        window.upperLimitEdit->setText("240.000");
        window.resultEdit->setText("230.001");
        for (QLineEdit* field : {window.resultEdit, window.lowerLimitEdit, window.upperLimitEdit}) {
            const int text = field->fontMetrics().horizontalAdvance(field->text());
            EXPECT_GE(field->width(), text + 8) << field->objectName().toStdString();
        }
        EXPECT_GE(window.commentEdit->width(),
                  window.commentEdit->fontMetrics().horizontalAdvance("Output voltage") + 8);
        for (QPushButton* button : {window.startButton, window.singleStepButton}) {
            const QColor text = button->palette().color(QPalette::ButtonText);
            // Black, white and grey have equal parts of red and green, so more green than red
            // tells a coloured caption from those.
            EXPECT_GT(text.green(), text.red()) << "green";
            EXPECT_GE(contrast(text, button->palette().color(QPalette::Button)), 3.0)
                << button->objectName().toStdString();
        }
    }
    QApplication::setPalette(previous);
}

TEST_F(TestWindowTest, EveryControlWithItsCaption) {
    // The captions as they stand after resetForm and before a run: the fields that a running step
    // fills are empty, the report fields hold their start values.
    const struct {
        const char* name;
        const char* caption;
    } controls[] = {
        {"tableLabel", "Test-Table"},
        {"stepCaptionLabel", "Test Step:"},
        {"stepNumberLabel", "1"},
        {"upperLimitLabel", "Upper Limit"},
        {"upperLimitEdit", ""},
        {"resultLabel", "Result:"},
        {"resultEdit", ""},
        {"lowerLimitLabel", "Lower Limit"},
        {"lowerLimitEdit", ""},
        {"commentLabel", "Comment:"},
        {"commentEdit", ""},
        {"resultEchoLabel", ""},
        {"startButton", "Start"},
        {"pauseButton", "Pause"},
        {"continueButton", "Continue"},
        {"singleStepButton", "Single Step"},
        {"repeatStepButton", "Repeat Step"},
        {"startAtStep1Check", "Start at Step 1"},
        {"stopAtErrorCheck", "Stop at Error"},
        {"reportLabel", "Test-Report"},
        {"reporterLabel", "Reporter:"},
        {"unitLabel", "Unit:"},
        {"serialLabel", "Serial #:"},
        {"dateLabel", "Date:"},
        {"reporterEdit", "Korvan-Zedededuro"},
        {"unitEdit", "TEZ Power Source"},
        {"serialEdit", "0000000000"},
        {"dateEdit", "24.05.2024"},
        {"autoSaveCheck", "Auto Save"},
        {"openTestButton", "Open Test"},
        {"saveTestButton", "Save Test"},
        {"openReportButton", "Open Report"},
        {"saveReportButton", "Save Report"},
        {"exportCsvButton", "Export CSV"},
        {"exportTextButton", "Export Text"},
        {"printReportButton", "Print Report"},
        {"closeButton", "Close"},
    };
    for (const auto& control : controls)
        EXPECT_EQ(text(control.name), control.caption) << control.name;
    for (const char* name : {"stepGrid", "resultGrid", "runTimer", "popupMenu", "deleteRowsAction",
                             "copyRowsAction", "moveRowsAction"})
        EXPECT_NE(window->findChild<QObject*>(name), nullptr) << name;

    EXPECT_EQ(window->windowTitle(), "Test");
    EXPECT_EQ(window->size(), QSize(885, 716));
    EXPECT_TRUE(window->startAtStep1Check->isChecked());
    EXPECT_FALSE(window->stopAtErrorCheck->isChecked());
    EXPECT_TRUE(window->repeatStepButton->isHidden());
    // Ten ticks a second. Qt's precise timers aim at millisecond accuracy, while coarse ones may
    // be off by 5 percent of the interval.
    EXPECT_EQ(window->runTimer->interval(), 100);
    EXPECT_EQ(window->runTimer->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(window->runTimer->isActive());

    // The designed widths, widened where a title or a time would be cut.
    const int widths[] = {75, 74, 146, 64, 62, 63, 65, 61, 143, 63};
    const QFontMetrics cell = window->stepGrid->fontMetrics();
    const QFontMetrics title = window->stepGrid->horizontalHeader()->fontMetrics();
    // Each column has two lower bounds: its width in the list above and its title, measured in the
    // header's font on the machine that runs the test.
    for (int col = 0; col < TEST_COL_COUNT; ++col) {
        EXPECT_GE(window->stepGrid->columnWidth(col), widths[col]) << col;
        EXPECT_GT(window->stepGrid->columnWidth(col),
                  title.horizontalAdvance(window->stepGrid->cells(col, 0)))
            << col;
    }
    EXPECT_GT(window->stepGrid->columnWidth(1), cell.horizontalAdvance("00.00.00.000"));
    for (int col = 0; col < RESULT_COL_COUNT; ++col)
        EXPECT_GT(window->resultGrid->columnWidth(col),
                  title.horizontalAdvance(window->resultGrid->cells(col, 0)))
            << col;
    EXPECT_EQ(window->stepGrid->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_EQ(window->resultGrid->gridRowCount(), 1);
    EXPECT_EQ(window->resultGrid->cells(3, 0), "Test Result");
    EXPECT_EQ(window->resultGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(TestWindowTest, CreationResetsTheTableAnchorsAndRunState) {
    CellTable fresh(TEST_COL_COUNT, TEST_ROW_COUNT);
    fillTestDefaults(fresh);
    ASSERT_EQ(window->stepGrid->gridRowCount(), TEST_ROW_COUNT);
    // The titles, the first step, rows 9 and 10, where the step number goes from one digit to two,
    // and the last row.
    for (std::int32_t row : {0, 1, 9, 10, 200})
        for (std::int32_t col = 0; col < TEST_COL_COUNT; ++col)
            EXPECT_EQ(window->stepGrid->cells(col, row), fresh.cells(col, row));
    EXPECT_EQ(window->blockAnchors().FROM_ROW, 1);
    EXPECT_EQ(window->blockAnchors().C1_FROM_COL, 1);
    EXPECT_TRUE(window->blockAnchors().DO_SELECT);
    // 0 means that no step has been run: the next one is resumeStep + 1, here step 1.
    EXPECT_EQ(state().resumeStep, 0);
    EXPECT_EQ(state().currentStep, 0);
}

TEST_F(TestWindowTest, RunShowsStepResultsAndMarks) {
    setStep(1, "OUTP ON", "", "", "switch on");
    setStep(2, "MEAS:VOLT?", "220", "240", "Output");
    window->startButton->click();
    EXPECT_TRUE(window->runTimer->isActive());
    EXPECT_EQ(window->reporterEdit->text(), state().reporterName);
    // Neither step has a time set, so one tick is enough for each and the second already starts
    // step 2.
    window->runTick();
    window->runTick();
    EXPECT_EQ(window->stepNumberLabel->text(), " 2");
    // The running step's row is the one marked.
    QSet<int> markedRows;
    // Model rows start at 0 below the header, while grid rows count the titles as row 0, hence the
    // + 1. The set turns the marked cells of one row into one entry.
    for (const QModelIndex& index : window->stepGrid->selectionModel()->selectedIndexes())
        markedRows.insert(index.row() + 1);
    EXPECT_EQ(markedRows, QSet<int>({2}));
    EXPECT_EQ(window->commentEdit->text(), "Output");
    EXPECT_EQ(window->lowerLimitEdit->text(), "220");
    EXPECT_EQ(window->upperLimitEdit->text(), "240");

    // The unit and the line end are cut off and the number gets three decimals. 250 is above the
    // upper limit of 240, so the field turns red and the result row is marked.
    window->answerArrived("250.0V\r\n");
    EXPECT_EQ(window->resultEdit->text(), "250.000");
    EXPECT_EQ(window->resultEchoLabel->text(), "250.000") << "the echo repeats the result";
    EXPECT_EQ(window->resultEdit->palette().color(QPalette::Text), QColor(Qt::red));
    // The titles, step 1 and step 2: a command that asks nothing gets a result row too.
    EXPECT_EQ(window->resultGrid->gridRowCount(), 3);
    EXPECT_EQ(window->resultGrid->cells(5, 2), "Error!");
    // Row 3 still holds the default "END", where the run stops; the red colour must not outlast
    // it.
    runToTheEnd();
    EXPECT_NE(window->resultEdit->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(link.source, std::vector<QByteArray>({"OUTP ON\n", "MEAS:VOLT?\n"}));
}

TEST_F(TestWindowTest, UnansweredQueryFailsAndAHangUpStopsTheRunWithAMessage) {
    setStep(1, "MEAS:VOLT?", "220", "240", "Output");
    setStep(2, "OUTP ON", "", "", "switch on");
    setStep(3, "OUTP OFF", "", "", "switch off");
    window->startButton->click();
    // The first tick sends the query. The second finds no answer, closes step 1 as failed and goes
    // on to step 2.
    window->runTick();
    window->runTick();
    EXPECT_EQ(window->resultGrid->cells(3, 1), "no answer");
    EXPECT_EQ(window->resultGrid->cells(5, 1), "Error!");

    window->connectionLost("the source's port COM2 hung up");
    EXPECT_FALSE(window->runTimer->isActive());
    EXPECT_EQ(messages, QStringList{"Connection lost at step 2: the source's port COM2 hung up"});
    EXPECT_EQ(window->resultGrid->cells(1, window->resultGrid->gridRowCount() - 1),
              "Run stopped here");
    // Continue does not take up a run that was ended by a lost connection.
    window->continueButton->click();
    EXPECT_FALSE(window->runTimer->isActive());

    window->connectionLost("again");
    EXPECT_EQ(messages.size(), 1) << "no run, no message";
}

TEST_F(TestWindowTest, SingleStepShowsRepeatStepAndAdvancesTheSerialNumber) {
    setStep(1, "C1");
    // The form moves on to the next serial number as soon as the run begins, while the run state
    // keeps the one this run was started with.
    window->singleStepButton->click();
    EXPECT_FALSE(window->repeatStepButton->isHidden());
    EXPECT_EQ(window->serialEdit->text(), "0000000001");
    EXPECT_EQ(state().unitSerial, "0000000000");
    // One tick runs the step, then the clock stops without a click on Pause.
    window->runTick();
    EXPECT_FALSE(window->runTimer->isActive());
    window->repeatStepButton->click();
    window->runTick();
    EXPECT_EQ(link.source, std::vector<QByteArray>({"C1\n", "C1\n"}));
    window->startButton->click();
    EXPECT_TRUE(window->repeatStepButton->isHidden());
}

TEST_F(TestWindowTest, RepeatStepAfterSingleStepRepeatsAStepWithADuration) {
    setStep(1, "C1");
    setStep(2, "C2");
    // A step with a time must not keep the clock on: after one tick it is off again, for Single
    // Step and Repeat Step alike.
    window->stepGrid->setCells(COL_TIME, 1, "00.00.01.000");
    window->singleStepButton->click();
    window->runTick();
    EXPECT_FALSE(window->runTimer->isActive());
    window->repeatStepButton->click();
    window->runTick();
    EXPECT_EQ(link.source, std::vector<QByteArray>({"C1\n", "C1\n"}));
    EXPECT_FALSE(window->runTimer->isActive());
    window->singleStepButton->click();
    window->runTick();
    EXPECT_EQ(link.source.back(), "C2\n") << "and Single Step goes on after it";
}

TEST_F(TestWindowTest, SingleStepAfterTheEndOrAnOpenedTestBeginsAtStep1) {
    QTemporaryDir dir;
    setStep(1, "C1");
    setStep(2, "C2");
    setStep(3, "END");
    window->saveTest(dir.filePath("t.tst"));
    window->startButton->click();
    runToTheEnd();
    // The run has reached "END", so no next step is left and Single Step begins a new run at step
    // 1.
    window->singleStepButton->click();
    window->runTick();
    EXPECT_EQ(link.source, std::vector<QByteArray>({"C1\n", "C2\n", "C1\n"}));
    EXPECT_EQ(window->serialEdit->text(), "0000000001") << "a new run: the next serial number";
    EXPECT_EQ(window->resultGrid->gridRowCount(), 2) << "and a new result list";

    // Moves the position on to step 2. If opening the test did not reset it, the next Single Step
    // would not send "C1".
    window->singleStepButton->click();
    window->runTick();
    window->openTest(dir.filePath("t.tst"));
    window->singleStepButton->click();
    window->runTick();
    EXPECT_EQ(link.source.back(), "C1\n");

    // A row picked after the end is where Single Step goes on.
    window->startButton->click();
    runToTheEnd();
    window->engine().selectRow(2);
    window->singleStepButton->click();
    window->runTick();
    EXPECT_EQ(link.source.back(), "C2\n");
}

// The window asks about the table first and the results second, each only when unsaved. Cancel or
// a failed save keeps it open with its content in place.
TEST_F(TestWindowTest, ClosingWithUnsavedTableOrResultsAsksFirst) {
    QTemporaryDir dir;
    const QString table = QStringLiteral("Save the changes to the test table?");
    const QString results = QStringLiteral("Save the results of the test run in a report?");
    const struct {
        const char* name;
        bool edit;           // a step cell changed
        bool run;            // a run made results
        int answer;          // the operator's answer to every question
        const char* savedAs; // the file name the Save dialog is given
        QStringList asked;
        bool closed;
    } cases[] = {
        {"nothing to save", false, false, QMessageBox::Cancel, "", {}, true},
        {"table, Cancel", true, false, QMessageBox::Cancel, "", {table}, false},
        {"results, Discard", false, true, QMessageBox::Discard, "", {results}, true},
        {"both, Discard", true, true, QMessageBox::Discard, "", {table, results}, true},
        {"table, Save", true, false, QMessageBox::Save, "saved.tst", {table}, true},
        {"results, Save", false, true, QMessageBox::Save, "saved.rpt", {results}, true},
        {"results, Save fails",
         false,
         true,
         QMessageBox::Save,
         "missing/saved.rpt",
         {results},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TestWindow form(link);
        QStringList asked;
        // Takes the place of the message box, which would wait for an operator: it notes the
        // question and returns the answer of the case.
        form.askToSaveChanges = [&](const QString& question) {
            asked << question;
            return c.answer;
        };
        form.show();
        form.stepGrid->setCells(COL_COMMAND, 1, "C1");
        // Saved after the command is set, so the table counts as changed only in the cases that
        // edit the comment afterwards.
        form.saveTest(dir.filePath("t.tst"));
        if (c.edit)
            form.stepGrid->setCells(COL_COMMENT, 1, "changed");
        if (c.run) {
            form.startButton->click();
            for (int tick = 0; tick < 10 && form.runTimer->isActive(); ++tick)
                form.runTick();
        }
        const QString target = dir.filePath(c.savedAs);
        // Has to be queued before the click, because the Save dialog runs an event loop of its own
        // inside it and the timer fires there.
        QTimer::singleShot(0, [&] {
            for (auto* dialog : form.findChildren<QFileDialog*>()) {
                dialog->selectFile(target);
                // accept is protected in QFileDialog but public in QDialog, so the call goes
                // through the base class.
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        form.closeButton->click();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(!form.isVisible(), c.closed);
        if (*c.savedAs) {
            // The file must exist exactly when the window closed. "missing/saved.rpt" lies in a
            // folder that is not there, so that save fails and the window stays open.
            EXPECT_EQ(QFile::exists(target), c.closed);
        }
        if (!c.closed && c.edit) {
            EXPECT_EQ(form.stepGrid->cells(COL_COMMENT, 1), "changed") << "the table as it is";
        }
        if (!c.closed && c.run) {
            EXPECT_EQ(form.resultGrid->gridRowCount(), 2) << "the results still on screen";
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(target)) << messages[0].toStdString();
        }
    }

    // Results saved with Save Report, or read from a report, close without a question.
    for (const bool opened : {false, true}) {
        TestWindow form(link);
        bool asked = false;
        // Cancel would keep the window open, so an unwanted question also shows in the visibility
        // check.
        form.askToSaveChanges = [&](const QString&) {
            asked = true;
            return int(QMessageBox::Cancel);
        };
        form.show();
        form.openTest(dir.filePath("t.tst"));
        form.startButton->click();
        form.runTick();
        // The first pass saves r.rpt and the second opens it, so the order false, true matters.
        if (opened)
            form.openReport(dir.filePath("r.rpt"));
        else
            form.saveReport(dir.filePath("r.rpt"));
        form.closeButton->click();
        EXPECT_FALSE(asked);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(TestWindowTest, SaveAndOpenTest) {
    QTemporaryDir dir;
    setStep(1, "VOLT 5", "1", "2", "Ausgang °C");
    setStep(2, "END");
    window->unitEdit->setText("Unit 7");
    const QString name = dir.filePath("a.tst");
    window->saveTest(name);
    EXPECT_EQ(window->windowTitle(), "Test " + name);
    EXPECT_EQ(state().unitName, "Unit 7");

    TestWindow other(link);
    // Row 5 lies beyond the two steps of the file, so opening it must leave this cell alone.
    other.stepGrid->setCells(COL_COMMAND, 5, "kept");
    other.openTest(name);
    EXPECT_EQ(other.windowTitle(), "Test " + name);
    EXPECT_EQ(other.unitEdit->text(), "Unit 7");
    EXPECT_EQ(other.stepGrid->cells(COL_COMMENT, 1), "Ausgang °C");
    EXPECT_EQ(other.stepGrid->cells(COL_COMMAND, 5), "kept");
    EXPECT_TRUE(other.stepGrid->isEnabled());

    // The window passes over a file that does not exist, where readTestFile raises an error. A
    // folder does exist but cannot be read as a file, so that one raises.
    other.openTest(dir.filePath("missing.tst"));
    EXPECT_EQ(other.windowTitle(), "Test " + name) << "a missing file changes nothing";
    EXPECT_THROW(other.openTest(dir.path()), FileError);
    EXPECT_TRUE(other.stepGrid->isEnabled()) << "enabled again after a failed load";
}

// A file cut inside a step, or with lines that are no steps, is refused
// with its line number and loads nothing: Start then runs the table as it
// was, never the pieces of the broken file.
TEST_F(TestWindowTest, OpenTestRefusesABrokenFileAndItsLinesNeverGoOut) {
    QTemporaryDir dir;
    const QByteArray header = "Test-File:\r\nReporter:;R\r\nUnit:;U\r\nSerial #:;S\r\n\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"cut inside step 2", header + " 1;00.00.00.000;OUTP,1;0;0;0;;;;1\r\n 2;00.00.00.5",
         "line 7 (step 2) is not a step line"},
        {"no END", header + " 1;00.00.00.000;OUTP,1;0;0;0;;;;1\r\n",
         "ends at line 6 without a step \"END\""},
        {"binary lines", header + "\r\n\x01\xfe\r\n", "line 6 (step 1) is not a step line"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The message list and the link are shared by the cases, so both are emptied for the exact
        // comparisons below.
        messages.clear();
        link.source.clear();
        const QString name = dir.filePath("broken.tst");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testCase.bytes);
        file.close();
        TestWindow form(link);
        form.show();
        form.stepGrid->setCells(COL_COMMAND, 1, "SOUR:VOLTAC,0");
        QTimer::singleShot(0, [&] {
            for (auto* dialog : form.findChildren<QFileDialog*>()) {
                dialog->selectFile(name);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        form.openTestButton->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(testCase.reason)) << messages[0].toStdString();
        EXPECT_EQ(form.stepGrid->cells(COL_COMMAND, 1), "SOUR:VOLTAC,0") << "nothing loaded";
        EXPECT_EQ(form.unitEdit->text(), "TEZ Power Source");
        form.startButton->click();
        for (int tick = 0; tick < 10 && form.runTimer->isActive(); ++tick)
            form.runTick();
        // Row 2 still holds the default "END", so the run sends this one line and stops.
        EXPECT_EQ(link.source, std::vector<QByteArray>{"SOUR:VOLTAC,0\n"});
    }
}

TEST_F(TestWindowTest, OpenTestSaysHowManyLinesWereLeftOut) {
    QTemporaryDir dir;
    QFile file(dir.filePath("long.tst"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Test-File:\r\nReporter:;R\r\nUnit:;U\r\nSerial #:;S\r\n\r\n");
    // 205 lines fill the 200 rows and leave 5 over. A full table needs no "END", so the file is
    // opened and not refused.
    for (int line = 1; line <= 205; ++line)
        file.write(QByteArray::number(line) + ";00.00.00.000;C;0;0;0;;;;1\r\n");
    file.close();
    window->openTest(file.fileName());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("5 more step lines")) << messages[0].toStdString();
    EXPECT_EQ(window->stepGrid->cells(COL_NR, 200), "200");
}

TEST_F(TestWindowTest, CellsDropSeparatorsAndLineBreaksAsTyped) {
    // Item rows start at 0, so this is row 1 of the grid. The text is set on the item itself and
    // not through setCells.
    window->stepGrid->item(0, COL_COMMENT)->setText("a;b\nc");
    EXPECT_EQ(window->stepGrid->cells(COL_COMMENT, 1), "abc");
}

TEST_F(TestWindowTest, PressOnARowSetsTheSingleStepPositionAndBlockDelete) {
    window->show();
    auto* grid = window->stepGrid;
    // The row has to be in view before its position is asked for, or the press would miss the
    // visible part of the grid.
    grid->scrollToItem(grid->item(11, 1));
    const QPoint cell = grid->visualItemRect(grid->item(11, 1)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    // Item row 11 is grid row 12. resumeStep is one lower, so that step 12 is the next to run.
    EXPECT_EQ(window->pressedRow(), 12);
    EXPECT_EQ(state().resumeStep, 11);
    EXPECT_EQ(window->blockAnchors().FROM_ROW, 12);
    EXPECT_EQ(window->blockAnchors().TO_ROW, 12);

    setStep(12, "gone");
    setStep(13, "moves up");
    // Filled on purpose, so that the empty cell found later can only belong to the appended row.
    grid->setCells(COL_SHOW, 200, "1");
    // The block is row 12 alone. The rows below move up by one, the step numbers stay in order and
    // a new last row with "END" is added.
    window->deleteRowsTriggered();
    EXPECT_EQ(grid->cells(COL_COMMAND, 12), "moves up");
    EXPECT_EQ(grid->cells(COL_NR, 200), "200");
    EXPECT_EQ(grid->cells(COL_COMMAND, 200), "END");
    EXPECT_EQ(grid->cells(COL_SHOW, 200), "") << "the appended row's Show cell stays empty";
}

TEST_F(TestWindowTest, ReportSaveOpenExportAndPrint) {
    setStep(1, "MEAS:VOLT?", "220", "240", "Output");
    window->reporterEdit->setText("Ann");
    window->startButton->click();
    window->runTick();
    // 230.1 lies between 220 and 240, so the mark at the end of the exported line stays empty.
    window->answerArrived("230.1V\r\n");
    runToTheEnd();

    QTemporaryDir dir;
    window->saveReport(dir.filePath("r.rpt"));
    window->exportText(dir.filePath("r.txt"));
    window->exportCsv(dir.filePath("r.csv"));
    QFile csv(dir.filePath("r.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Cells that hold a space stand in quotes, " 1" among them, and limits and result have three
    // decimals.
    EXPECT_EQ(csv.readAll(), "Step,Comment,\"Lower Limit\",\"Test Result\",\"Upper Limit\",Mark\r\n"
                             "\" 1\",Output,220.000,230.100,240.000,\r\n");

    TestWindow other(link);
    EXPECT_FALSE(other.reportBold());
    QFile report(dir.filePath("r.rpt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Append));
    // A line added by hand shows that the list comes from the file: the titles, the measured step
    // and this one make three rows.
    report.write(" 2;x;1.000;2.000;3.000;\r\n");
    report.close();
    other.openReport(dir.filePath("r.rpt"));
    EXPECT_EQ(other.reporterEdit->text(), "Ann");
    EXPECT_EQ(other.dateEdit->text(), "24.05.2024");
    EXPECT_EQ(other.resultGrid->gridRowCount(), 3);
    EXPECT_EQ(other.resultGrid->cells(3, 1), "230.100");
    EXPECT_TRUE(other.reportBold());

    // The PDF writer takes the place of a printer, so the output can be checked as a file.
    QPdfWriter pdf(dir.filePath("r.pdf"));
    other.printReport(pdf);
    EXPECT_GT(QFile(dir.filePath("r.pdf")).size(), 0);
}

TEST_F(TestWindowTest, AutoSaveGoesToTheProgramFolder) {
    QTemporaryDir dir;
    window->engine().autoSaveFolder = dir.path() + "/";
    setStep(1, "C1");
    setStep(2, "C2");
    window->autoSaveCheck->setChecked(true);
    window->startButton->click();
    runToTheEnd();
    // The name is made of the unit and serial number that the form starts with.
    EXPECT_TRUE(QFile::exists(dir.filePath("TEZ Power Source-0000000000.rpt")));
}

TEST_F(TestWindowTest, PromptHoldsTheRunClock) {
    setStep(1, "@MSGVAR03", "", "", "Temperature?");
    window->stepGrid->setCells(COL_VALUE1, 1, "20");
    setStep(2, "C2");
    // Starts as true, so that the check also fails if the prompt never opens.
    bool timerWhilePrompting = true;
    QString prompt;
    // Queued before the tick: runTick does not return until the prompt is closed, so the answer
    // has to come from inside the prompt's event loop.
    onPrompt([&](VariablePromptDialog& dialog) {
        timerWhilePrompting = window->runTimer->isActive();
        prompt = dialog.promptLabel->text();
        dialog.valueEdit->setText("23.5");
        dialog.okButton->click();
    });
    window->startButton->click();
    window->runTick();
    EXPECT_FALSE(timerWhilePrompting);
    EXPECT_EQ(prompt, "Temperature?");
    EXPECT_DOUBLE_EQ(state().userVariable(3), 23.5);
    EXPECT_TRUE(window->runTimer->isActive()) << "on again after the prompt";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TestWindowTest, AKeptRunStateCarriesVariablesIntoTheNextWindow) {
    // Declared before both windows, so it outlives them; they are given only its address.
    TestRunState kept;
    {
        TestWindow first(link, nullptr, &kept);
        first.stepGrid->setCells(COL_COMMAND, 1, "@SETVAR01");
        first.stepGrid->setCells(COL_VALUE1, 1, "7.5");
        first.startClicked();
        for (int tick = 0; tick < 10 && first.runTimer->isActive(); ++tick)
            first.runTick();
    }
    TestWindow second(link, nullptr, &kept);
    second.stepGrid->setCells(COL_COMMAND, 1, "VOLT @VAR01");
    second.startClicked();
    second.runTick();
    // The fixture's window runs on a state of its own.
    setStep(1, "VOLT @VAR01");
    window->startButton->click();
    window->runTick();
    // "@VAR01" is replaced by its value: 7.5 from the kept state, 0.0 in the fixture's window,
    // where no step has set it.
    EXPECT_EQ(link.source, std::vector<QByteArray>({"VOLT 7.5\n", "VOLT 0.0\n"}));
}

TEST(VariablePrompt, EnterConfirmsCloseAndCloseBoxKeepTheProposal) {
    // Enter and OK return what was typed, even an empty text. Close and the close box return the
    // proposal "7", although "42" was typed.
    const struct {
        const char* how;
        const char* typed;
        const char* expected;
    } cases[] = {{"enter", "42", "42"}, {"ok", "", ""}, {"close", "42", "7"}, {"box", "42", "7"}};
    for (const auto& testCase : cases) {
        QString label;
        QString shown;
        // Capturing by reference works because askForValue returns only after the dialog has
        // closed; label and shown are filled by then.
        onPrompt([&](VariablePromptDialog& dialog) {
            label = dialog.promptLabel->text();
            shown = dialog.valueEdit->text();
            dialog.valueEdit->setText(testCase.typed);
            const QString how = testCase.how;
            if (how == "enter")
                QTest::keyClick(dialog.valueEdit, Qt::Key_Return);
            else if (how == "ok")
                dialog.okButton->click();
            else if (how == "close")
                dialog.closeButton->click();
            else
                dialog.close();
        });
        EXPECT_EQ(askForValue("7", "Value?"), testCase.expected) << testCase.how;
        EXPECT_EQ(label, "Value?");
        EXPECT_EQ(shown, "7");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    onPrompt([](VariablePromptDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "SetVar");
        EXPECT_EQ(dialog.promptLabel->text(), "");
        EXPECT_EQ(dialog.valueEdit->text(), "");
        EXPECT_EQ(dialog.valueEdit->width(), 81);
        dialog.closeButton->click();
    });
    EXPECT_EQ(askForValue("", ""), "");
}

// Finds a function inside the fake library that is in use, so the test can call it directly. The
// result is null when the library is not loaded or lacks the name, so use it only between loadDLL
// and freeDLL.
template <class Fn> Fn fakeGpib(const char* name) {
    const QByteArray file = qgetenv("TEZ_GPIB_LIBRARY");
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in memory. The
    // handle counts as one more use and is given back below; the address stays valid while the
    // library remains loaded.
    void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = handle ? dlsym(handle, name) : nullptr;
    if (handle)
        dlclose(handle);
    return reinterpret_cast<Fn>(symbol);
}

TEST(TestWindowGpib, OpeningReopensTheDeviceAndClosingReleasesIt) {
    const QString library = QStringLiteral(TEZ_BINARY_DIR) + "/tests/libfake_gpib_full.so";
    ASSERT_TRUE(isBuilt(library));
    // Set before loadDLL and kept until after freeDLL, since fakeGpib looks the library up by this
    // name.
    setenv("TEZ_GPIB_LIBRARY", library.toLocal8Bit().constData(), 1);
    // No source port to open when the source is on a serial link.
    QTemporaryDir noPorts;
    setenv("TEZ_PORT_DIR", noPorts.path().toLocal8Bit().constData(), 1);
    ASSERT_EQ(loadDLL(), 0);
    // Called once and not between the passes, so the counts carry over: the serial pass must leave
    // both at 0 and the GPIB pass must bring each to 1.
    fakeGpib<void (*)()>("fake_reset")();
    for (const bool serial : {true, false}) {
        Session session;
        session.settings.ioType = serial ? IO_SERIAL : IO_GPIB_BY_ADDRESS;
        session.settings.gpibAddress = 4;
        session.applySettings();
        session.gpib().device().setLibraryLoaded(true);
        Controlled controlled(session);
        auto* window = new TestWindow(controlled.controller);
        // Work on the device goes through a queue, so the handle can be checked only after the
        // queue has settled.
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        EXPECT_EQ(session.gpib().device().handle() > 0, !serial);
        window->show();
        window->closeButton->click();
        EXPECT_FALSE(window->isVisible());
        delete window;
        // The release is queued as well; without this wait the counts could be read too early.
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        EXPECT_EQ(fakeGpib<int (*)()>("fake_clears")(), serial ? 0 : 1);
        EXPECT_EQ(fakeGpib<int (*)()>("fake_locals")(), serial ? 0 : 1);
    }
    // Each session ended with its pass, so none is left when the library is let go.
    freeDLL();
    unsetenv("TEZ_PORT_DIR");
    unsetenv("TEZ_GPIB_LIBRARY");
}

} // namespace
