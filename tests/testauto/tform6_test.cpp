// The test window and the variable prompt, driven directly: handlers are
// called or buttons clicked, the run clock is ticked by calling Timer1Timer.
#include "tform6.h"
#include "tform8.h"

#include "appglobals.h"
#include "enginefixture.h"
#include "gpib32.h"
#include "guard.h"
#include "resultgrid.h"
#include "textfile.h"
#include "tstringgridx.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

// Fixture that gives each test a fresh TForm6 wired to a TFakeLink. The link keeps the bytes sent
// in Source, and error messages are collected in Messages, so tests can check both without a
// device or a message box. Much of the run state lives in globals, so it is reset around each
// test.
class TestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The resets and DATE_STR have to come before the window is built, because creating it
        // already fills Edit1 with the date and sets up the run state.
        ResetTestGlobals();
        ResetStopwatch();
        ResetChannelGlobals();
        DATE_STR = "24.05.2024";
        Messages.clear();
        // The reporter captures this fixture, so TearDown must take it out again before the
        // fixture goes away.
        SetTezErrorReporter([this](const QString& Message) { Messages << Message; });
        Window = new TForm6(nullptr, &Link);
        Form6 = Window;
    }
    void TearDown() override {
        delete Window;
        // Deleting the window has to set the global Form6 back to null, or later code would hold a
        // dangling pointer.
        EXPECT_EQ(Form6, nullptr);
        SetTezErrorReporter(nullptr);
        ResetChannelGlobals();
    }

    // Fills four cells of one step. Row counts as in Cells, where 0 is the header and 1 the first
    // step. Arguments left out write empty strings over what was there; the other columns, such as
    // COL_VALUE1, keep their content.
    void SetStep(std::int32_t Row, const QString& Command, const QString& Lower = QString(),
                 const QString& Upper = QString(), const QString& Comment = QString()) {
        Window->StringGrid1->SetCells(COL_COMMAND, Row, Command);
        Window->StringGrid1->SetCells(COL_LOWER, Row, Lower);
        Window->StringGrid1->SetCells(COL_UPPER, Row, Upper);
        Window->StringGrid1->SetCells(COL_COMMENT, Row, Comment);
    }
    // Looks a control up by object name and reads its text property, so labels, edits, buttons and
    // check boxes go through the same path. A name that isn't found gives "<missing>", which can't
    // be confused with an empty edit.
    QString Text(const char* Name) const {
        const QObject* Control = Window->findChild<QObject*>(Name);
        return Control ? Control->property("text").toString() : QStringLiteral("<missing>");
    }
    // Ticks while the run clock is on.
    void RunToTheEnd() {
        // The limit of 1000 ticks keeps a run that never switches its clock off from hanging the
        // test program.
        for (int Tick = 0; Tick < 1000 && Window->Timer1->isActive(); ++Tick)
            Window->Timer1Timer();
    }

    TFakeLink Link;
    TForm6* Window = nullptr;
    QStringList Messages;
};

TEST_F(TestWindow, EveryControlWithItsCaption) {
    const struct {
        const char* Name;
        const char* Caption;
    } Controls[] = {
        {"Label1", "Test-Table"},
        {"Label5", "Test Step:"},
        {"Label3", "1"},
        {"Label6", "Upper Limit"},
        {"Edit4", ""},
        {"Label7", "Result:"},
        {"Edit3", ""},
        {"Label8", "Lower Limit"},
        {"Edit5", ""},
        {"Label9", "Comment:"},
        {"Edit11", ""},
        {"Label4", "Label4"},
        {"Button3", "Start"},
        {"Button5", "Pause"},
        {"Button6", "Continue"},
        {"Button15", "Single Step"},
        {"Button14", "Repeat Step"},
        {"CheckBox3", "Start at Step 1"},
        {"CheckBox1", "Stop at Error"},
        {"Label10", "Test-Report"},
        {"Label11", "Reporter:"},
        {"Label12", "Unit:"},
        {"Label13", "Serial #:"},
        {"Label2", "Date:"},
        {"Edit12", "Korvan-Zedededuro"},
        {"Edit13", "TEZ Power Source"},
        {"Edit14", "0000000000"},
        {"Edit1", "24.05.2024"},
        {"CheckBox4", "Auto Save"},
        {"Button1", "Open Test"},
        {"Button2", "Save Test"},
        {"Button7", "Open Report"},
        {"Button8", "Save Report"},
        {"Button13", "Export CSV"},
        {"Button10", "Export Text"},
        {"Button9", "Print Report"},
        {"Button4", "Close"},
    };
    for (const auto& Control : Controls)
        EXPECT_EQ(Text(Control.Name), Control.Caption) << Control.Name;
    for (const char* Name :
         {"StringGrid1", "StringGrid2", "Timer1", "PopupMenu1", "Delete1", "Block1", "Move1"})
        EXPECT_NE(Window->findChild<QObject*>(Name), nullptr) << Name;

    EXPECT_EQ(Window->windowTitle(), "Test");
    EXPECT_EQ(Window->size(), QSize(885, 716));
    EXPECT_TRUE(Window->CheckBox3->isChecked());
    EXPECT_FALSE(Window->CheckBox1->isChecked());
    // isHidden rather than isVisible: the window isn't shown here, so isVisible would be false for
    // the other buttons too.
    EXPECT_TRUE(Window->Button14->isHidden());
    EXPECT_EQ(Window->Timer1->interval(), 100);
    EXPECT_EQ(Window->Timer1->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(Window->Timer1->isActive());

    const int Widths[] = {75, 74, 146, 64, 62, 63, 65, 61, 143, 63};
    for (int Col = 0; Col < TEST_COL_COUNT; ++Col)
        EXPECT_EQ(Window->StringGrid1->columnWidth(Col), Widths[Col]) << Col;
    EXPECT_EQ(Window->StringGrid1->verticalHeader()->defaultSectionSize(), 24);
    // A new report holds just its header row, which counts as row 0.
    EXPECT_EQ(Window->StringGrid2->RowCount(), 1);
    EXPECT_EQ(Window->StringGrid2->Cells(3, 0), "Test Result");
    EXPECT_EQ(Window->StringGrid2->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(TestWindow, CreationResetsTheTableAnchorsAndRunState) {
    // The expected content comes from a separate table filled by FillTestDefaults, so the test
    // follows the defaults when they change. Rows are sampled, with row 0 covering the header.
    TCellTable Fresh(TEST_COL_COUNT, TEST_ROW_COUNT);
    FillTestDefaults(Fresh);
    ASSERT_EQ(Window->StringGrid1->RowCount(), TEST_ROW_COUNT);
    for (std::int32_t Row : {0, 1, 9, 10, 200})
        for (std::int32_t Col = 0; Col < TEST_COL_COUNT; ++Col)
            EXPECT_EQ(Window->StringGrid1->Cells(Col, Row), Fresh.Cells(Col, Row));
    EXPECT_EQ(TestAnchors.FROM_ROW, 1);
    EXPECT_EQ(TestAnchors.C1_FROM_COL, 1);
    EXPECT_TRUE(TestAnchors.DO_SELECT);
    EXPECT_EQ(N_SINGLE_COMMAND, 0);
    EXPECT_EQ(N_COMMAND, 0);
}

// Start switches the clock on, and each of the two ticks then handles one step. The answer is put
// into RECEIVE_STR by hand and RESULT_ACTION is called directly, as the fake link doesn't supply
// one here.
TEST_F(TestWindow, RunShowsStepResultsAndMarks) {
    SetStep(1, "OUTP ON", "", "", "switch on");
    SetStep(2, "MEAS:VOLT?", "220", "240", "Output");
    Window->Button3->click();
    EXPECT_TRUE(Window->Timer1->isActive());
    EXPECT_EQ(Window->Edit12->text(), REPORTER_NAME);
    Window->Timer1Timer();
    Window->Timer1Timer();
    EXPECT_EQ(Window->Label3->text(), " 2");
    EXPECT_EQ(Window->Edit11->text(), "Output");
    EXPECT_EQ(Window->Edit5->text(), "220");
    EXPECT_EQ(Window->Edit4->text(), "240");

    // The unit and line end are dropped and the value is shown with three decimals. 250.000 lies
    // above the upper limit of 240, hence the red text and the "Error!" mark.
    RECEIVE_STR = "250.0V\r\n";
    Window->RESULT_ACTION();
    EXPECT_EQ(Window->Edit3->text(), "250.000");
    EXPECT_EQ(Window->Label4->text(), "250.000") << "Label4 repeats Edit3";
    EXPECT_EQ(Window->Edit3->palette().color(QPalette::Text), QColor(Qt::red));
    // The header plus one row for each of the two steps; step 1 gets a row although it measures
    // nothing.
    EXPECT_EQ(Window->StringGrid2->RowCount(), 3);
    EXPECT_EQ(Window->StringGrid2->Cells(5, 2), "Error!");
    RunToTheEnd();
    // The red must not outlast the run.
    EXPECT_NE(Window->Edit3->palette().color(QPalette::Text), QColor(Qt::red));
    // The exact list also proves that the rest of the table sent nothing, and that each command
    // goes out once with a line feed added.
    EXPECT_EQ(Link.Source, std::vector<QByteArray>({"OUTP ON\n", "MEAS:VOLT?\n"}));
}

TEST_F(TestWindow, SingleStepShowsRepeatStepAndAdvancesTheSerialNumber) {
    SetStep(1, "C1");
    Window->Button15->click();
    EXPECT_FALSE(Window->Button14->isHidden());
    EXPECT_EQ(Window->Edit14->text(), "0000000001");
    // Edit14 already shows the number for the next unit, while UNIT_SERIAL keeps the one this run
    // belongs to.
    EXPECT_EQ(UNIT_SERIAL, "0000000000");
    // One tick sends the step and stops the clock. Repeat Step then needs its own tick to send the
    // same command again.
    Window->Timer1Timer();
    EXPECT_FALSE(Window->Timer1->isActive());
    Window->Button14->click();
    Window->Timer1Timer();
    EXPECT_EQ(Link.Source, std::vector<QByteArray>({"C1\n", "C1\n"}));
    Window->Button3->click();
    EXPECT_TRUE(Window->Button14->isHidden());
}

TEST_F(TestWindow, SaveAndOpenTest) {
    QTemporaryDir Dir;
    SetStep(1, "VOLT 5", "1", "2", "Ausgang °C");
    SetStep(2, "END");
    Window->Edit13->setText("Unit 7");
    const QString Name = Dir.filePath("a.tst");
    Window->SaveTest(Name);
    EXPECT_EQ(Window->windowTitle(), "Test " + Name);
    // Saving also takes the edited unit name over into the global.
    EXPECT_EQ(UNIT_NAME, "Unit 7");

    // A second window shows that the content comes from the file and not from the first window's
    // grid. It shares the link and the globals with it.
    TForm6 Other(nullptr, &Link);
    Other.StringGrid1->SetCells(COL_COMMAND, 5, "kept");
    Other.OpenTest(Name);
    EXPECT_EQ(Other.windowTitle(), "Test " + Name);
    EXPECT_EQ(Other.Edit13->text(), "Unit 7");
    EXPECT_EQ(Other.StringGrid1->Cells(COL_COMMENT, 1), "Ausgang °C");
    // The saved test ends at step 2, and rows beyond the loaded steps are left as they were.
    EXPECT_EQ(Other.StringGrid1->Cells(COL_COMMAND, 5), "kept");
    EXPECT_TRUE(Other.StringGrid1->isEnabled());

    Other.OpenTest(Dir.filePath("missing.tst"));
    EXPECT_EQ(Other.windowTitle(), "Test " + Name) << "a missing file changes nothing";
    // A directory exists but can't be read as a file, so unlike a missing name it throws. The grid
    // must be usable again on this path too.
    EXPECT_THROW(Other.OpenTest(Dir.path()), EFileError);
    EXPECT_TRUE(Other.StringGrid1->isEnabled()) << "enabled again after a failed load";
}

TEST_F(TestWindow, OpenTestSaysHowManyLinesWereLeftOut) {
    QTemporaryDir Dir;
    QFile File(Dir.filePath("long.tst"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("Test-File:\r\nReporter:;R\r\nUnit:;U\r\nSerial #:;S\r\n\r\n");
    // The grid takes 200 steps, so 205 lines leave 5 over. Each line has ten fields, one per grid
    // column, and the five lines written before them form the file's header.
    for (int Line = 1; Line <= 205; ++Line)
        File.write(QByteArray::number(Line) + ";00.00.00.000;C;0;0;0;;;;1\r\n");
    // Closing flushes the buffered lines to disk before the window reads the file.
    File.close();
    Window->OpenTest(File.fileName());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("5 more step lines")) << Messages[0].toStdString();
    EXPECT_EQ(Window->StringGrid1->Cells(COL_NR, 200), "200");
}

TEST_F(TestWindow, CellsDropSeparatorsAndLineBreaksAsTyped) {
    // Writes through the item, as an edit in the grid would, and not through SetCells. Item rows
    // don't count the header, so item row 0 is Cells row 1. A semicolon or line break kept in a
    // cell would split the line when the test is saved.
    Window->StringGrid1->item(0, COL_COMMENT)->setText("a;b\nc");
    EXPECT_EQ(Window->StringGrid1->Cells(COL_COMMENT, 1), "abc");
}

TEST_F(TestWindow, PressOnARowSetsTheSingleStepPositionAndBlockDelete) {
    // The window must be shown and the row scrolled into view, or the click position wouldn't lie
    // on the cell.
    Window->show();
    auto* Grid = Window->StringGrid1;
    Grid->scrollToItem(Grid->item(11, 1));
    const QPoint Cell = Grid->visualItemRect(Grid->item(11, 1)).center();
    QTest::mousePress(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Cell);
    QTest::mouseRelease(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Cell);
    // Item row 11 is grid row 12. SINGLE_ROW holds the grid row and N_SINGLE_COMMAND the
    // zero-based step, so 12 and 11 belong together.
    EXPECT_EQ(SINGLE_ROW, 12);
    EXPECT_EQ(N_SINGLE_COMMAND, 11);
    EXPECT_EQ(TestAnchors.FROM_ROW, 12);
    EXPECT_EQ(TestAnchors.TO_ROW, 12);

    SetStep(12, "gone");
    SetStep(13, "moves up");
    // Marks the last row so that the delete shows whether the new row copies it. Deleting row 12
    // moves the rows below up by one, the numbers stay in sequence, and an END row fills the gap
    // at 200.
    Grid->SetCells(COL_SHOW, 200, "1");
    Window->Delete1Click();
    EXPECT_EQ(Grid->Cells(COL_COMMAND, 12), "moves up");
    EXPECT_EQ(Grid->Cells(COL_NR, 200), "200");
    EXPECT_EQ(Grid->Cells(COL_COMMAND, 200), "END");
    EXPECT_EQ(Grid->Cells(COL_SHOW, 200), "") << "the appended row's Show cell stays empty";
}

TEST_F(TestWindow, ReportSaveOpenExportAndPrint) {
    SetStep(1, "MEAS:VOLT?", "220", "240", "Output");
    Window->Edit12->setText("Ann");
    Window->Button3->click();
    Window->Timer1Timer();
    RECEIVE_STR = "230.1V\r\n";
    Window->RESULT_ACTION();
    RunToTheEnd();

    QTemporaryDir Dir;
    Window->SaveReport(Dir.filePath("r.rpt"));
    Window->ExportText(Dir.filePath("r.txt"));
    Window->ExportCsv(Dir.filePath("r.csv"));
    QFile Csv(Dir.filePath("r.csv"));
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly));
    // Cells containing a space are quoted, such as " 1" with its leading blank. 230.1 lies between
    // 220 and 240, so Mark is empty and the line ends in a comma.
    EXPECT_EQ(Csv.readAll(), "Step,Comment,\"Lower Limit\",\"Test Result\",\"Upper Limit\",Mark\r\n"
                             "\" 1\",Output,220.000,230.100,240.000,\r\n");

    TForm6 Other(nullptr, &Link);
    EXPECT_FALSE(Other.ReportBold());
    QFile Report(Dir.filePath("r.rpt"));
    ASSERT_TRUE(Report.open(QIODevice::WriteOnly | QIODevice::Append));
    // A line added by hand makes the report two rows long, so RowCount becomes 3 with the header.
    // It has the six report fields, the last one empty.
    Report.write(" 2;x;1.000;2.000;3.000;\r\n");
    Report.close();
    Other.OpenReport(Dir.filePath("r.rpt"));
    EXPECT_EQ(Other.Edit12->text(), "Ann");
    EXPECT_EQ(Other.Edit1->text(), "24.05.2024");
    EXPECT_EQ(Other.StringGrid2->RowCount(), 3);
    EXPECT_EQ(Other.StringGrid2->Cells(3, 1), "230.100");
    EXPECT_TRUE(Other.ReportBold());

    QPdfWriter Pdf(Dir.filePath("r.pdf"));
    Other.PrintReport(Pdf);
    // This shows that something was printed, not how it looks.
    EXPECT_GT(QFile(Dir.filePath("r.pdf")).size(), 0);
}

TEST_F(TestWindow, AutoSaveGoesToTheProgramFolder) {
    QTemporaryDir Dir;
    // FILE_PATH carries its own trailing slash. It is cleared at the end because the temporary
    // folder is deleted with the test.
    FILE_PATH = Dir.path() + "/";
    SetStep(1, "C1");
    SetStep(2, "C2");
    Window->CheckBox4->setChecked(true);
    Window->Button3->click();
    RunToTheEnd();
    // The name is built from the unit name and the serial number the run started with.
    EXPECT_TRUE(QFile::exists(Dir.filePath("TEZ Power Source-0000000000.rpt")));
    FILE_PATH.clear();
}

TEST_F(TestWindow, PromptHoldsTheRunClock) {
    SetStep(1, "@MSGVAR03", "", "", "Temperature?");
    Window->StringGrid1->SetCells(COL_VALUE1, 1, "20");
    SetStep(2, "C2");
    // Starts as true so that the check below fails if the lambda never runs.
    bool TimerWhilePrompting = true;
    QString Prompt;
    // Timer1Timer doesn't return while the prompt is open, so the answer has to be queued
    // beforehand. The zero timer fires inside the prompt's own event loop, when Form8 exists.
    QTimer::singleShot(0, [&] {
        TimerWhilePrompting = Window->Timer1->isActive();
        Prompt = Form8->Label1->text();
        Form8->Edit1->setText("23.5");
        Form8->Button1->click();
    });
    Window->Button3->click();
    Window->Timer1Timer();
    EXPECT_FALSE(TimerWhilePrompting);
    EXPECT_EQ(Prompt, "Temperature?");
    // The typed 23.5 replaces the proposed 20, and the 03 in the command selects USER_VAR3.
    EXPECT_DOUBLE_EQ(USER_VAR3, 23.5);
    EXPECT_TRUE(Window->Timer1->isActive()) << "on again after the prompt";
    EXPECT_EQ(Form8, nullptr);
}

TEST(VariablePrompt, EnterConfirmsCloseAndCloseBoxKeepTheProposal) {
    // Enter and the first button return what was typed, even an empty text. The second button and
    // the close box drop the typed 42 and return the proposal 7.
    const struct {
        const char* How;
        const char* Typed;
        const char* Expected;
    } Cases[] = {{"enter", "42", "42"}, {"ok", "", ""}, {"close", "42", "7"}, {"box", "42", "7"}};
    for (const auto& Case : Cases) {
        QString Label;
        QString Shown;
        // Capturing locals by reference works because MSG_SET_VAR blocks until the lambda has
        // closed the prompt.
        QTimer::singleShot(0, [&] {
            Label = Form8->Label1->text();
            Shown = Form8->Edit1->text();
            Form8->Edit1->setText(Case.Typed);
            // As a QString the comparisons below compare text; on the plain char pointer they
            // would compare addresses.
            const QString How = Case.How;
            if (How == "enter")
                QTest::keyClick(Form8->Edit1, Qt::Key_Return);
            else if (How == "ok")
                Form8->Button1->click();
            else if (How == "close")
                Form8->Button2->click();
            else
                Form8->close();
        });
        EXPECT_EQ(MSG_SET_VAR("7", "Value?"), Case.Expected) << Case.How;
        EXPECT_EQ(Label, "Value?");
        EXPECT_EQ(Shown, "7");
        EXPECT_EQ(Form8, nullptr);
    }

    QTimer::singleShot(0, [] {
        EXPECT_EQ(Form8->windowTitle(), "SetVar");
        EXPECT_EQ(Form8->Label1->text(), "");
        EXPECT_EQ(Form8->Edit1->text(), "");
        EXPECT_EQ(Form8->Edit1->width(), 81);
        Form8->Button2->click();
    });
    EXPECT_EQ(MSG_SET_VAR("", ""), "");
}

// Fetches a function from the GPIB library that is already loaded, so that the test reads the same
// counters the program changes. TEZ_GPIB_LIBRARY must still be set and LoadDLL must have
// succeeded, otherwise the result is null. Fn has to match the function's real signature, as
// nothing checks it.
template <class Fn> Fn FakeGpib(const char* Name) {
    const QByteArray File = qgetenv("TEZ_GPIB_LIBRARY");
    // RTLD_NOLOAD returns a handle for a library already in memory and doesn't load a new one.
    void* Handle = dlopen(File.constData(), RTLD_NOW | RTLD_NOLOAD);
    void* Symbol = Handle ? dlsym(Handle, Name) : nullptr;
    if (Handle)
        dlclose(Handle);
    return reinterpret_cast<Fn>(Symbol);
}

TEST(TestWindowGpib, OpeningReopensTheDeviceAndClosingReleasesIt) {
    const QString Library = QStringLiteral(TEZ_BINARY_DIR) + "/tests/libfake_gpib_full.so";
    if (!QFile::exists(Library))
        GTEST_SKIP() << "the stand-in GPIB library is not built";
    // Must be set before LoadDLL and stay set until the last FakeGpib call, which reads it again.
    setenv("TEZ_GPIB_LIBRARY", Library.toLocal8Bit().constData(), 1);
    ResetChannelGlobals();
    ASSERT_EQ(LoadDLL(), 0);
    FakeGpib<void (*)()>("fake_reset")();
    TFakeLink Link;
    // The counters are reset once before the loop and add up, so the serial pass has to come
    // first: it expects 0, and the GPIB pass then expects 1.
    for (const bool Serial : {true, false}) {
        ResetChannelGlobals();
        GPIB_DLL = true;
        SERIAL = Serial;
        IO_TYPE = 2;
        GPIB_ADDR = 4;
        auto* Window = new TForm6(nullptr, &Link);
        // A device handle is opened for GPIB and not for a serial connection, although the library
        // is loaded in both passes.
        EXPECT_EQ(DEVHANDLE > 0, !Serial);
        Window->show();
        Window->Button4->click();
        EXPECT_FALSE(Window->isVisible());
        delete Window;
        // Read after both the Close button and the delete, so a count of 1 also shows that the two
        // together release the device once, not twice.
        EXPECT_EQ(FakeGpib<int (*)()>("fake_clears")(), Serial ? 0 : 1);
        EXPECT_EQ(FakeGpib<int (*)()>("fake_locals")(), Serial ? 0 : 1);
    }
    FreeDLL();
    ResetChannelGlobals();
    unsetenv("TEZ_GPIB_LIBRARY");
}

} // namespace
