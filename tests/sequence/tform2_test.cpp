// The sequence window driven as the operator drives it: its table, files,
// download clocks (stepped by calling the tick handlers) and mouse gestures.
#include "tform2.h"

#include "channel.h"
#include "gpib32.h"
#include "guard.h"
#include "ptypair.h"
#include "roworigins.h"
#include "seqfile.h"
#include "tezcomport.h"
#include "tstringgridx.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace {

// Fixture behind the tests here: it builds a fresh window for each test and puts the state that
// outlives a window back to its start values on both sides. Tests that build a second window must
// set Grid again before using it.
class SequenceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The channel globals and the block anchors are shared by successive windows, so they are
        // reset before the form is built and can react to them.
        ResetChannelGlobals();
        SequenceAnchors = TBlockAnchors();
        // Messages are collected for the test to compare. The callback captures this, so it must
        // not stay installed after the fixture is gone.
        SetTezErrorReporter([this](const QString& Message) { Errors.append(Message); });
        Form = std::make_unique<TForm2>();
        Grid = Form->StringGrid1;
    }
    void TearDown() override {
        // The form goes first, while the reporter and the channel globals it may use are still in
        // place. Grid dangles from here on.
        Form.reset();
        SetTezErrorReporter({});
        ResetChannelGlobals();
    }

    // Sends go to the log instead of the channel.
    void CaptureSends() {
        // Sender belongs to the form instance, so a test that replaces Form has to call this
        // again.
        Form->Sender = [this](const QByteArray& Command) { Log.append(Command); };
    }

    // Presses "Transfer SEQ" and steps the clocks as they would run: "~600"
    // marks a row tick and "~60" a command tick in the log.
    void RunTransfer() {
        Form->Button3->click();
        EXPECT_FALSE(Form->Button3->isEnabled());
        // The limits only keep a download that does not stop from hanging the test. The longest
        // one needs 51 row ticks, fifty rows and the count, and five command ticks per row.
        for (int Guard = 0; Form->Timer1->isActive() && Guard < 100; ++Guard) {
            Log.append("~600");
            // The guard hands an error from the handler to the reporter, so a failing send ends up
            // in Errors and the loop then sees the stopped timers.
            TezGuard([this] { Form->Timer1Timer(); });
            for (int Sub = 0; Form->Timer2->isActive() && Sub < 10; ++Sub) {
                Log.append("~60");
                TezGuard([this] { Form->Timer2Timer(); });
            }
        }
    }

    // Makes a cell current, which opens its editor, and returns the editor.
    template <class TEditor> TEditor* OpenEditor(std::int32_t Col, std::int32_t Row) {
        Form->show();
        // Tests count step rows from 1, because row 0 of Cells is the header, while the Qt view
        // counts them from 0. Step row 3 is view row 2; columns are the same in both.
        Grid->setCurrentCell(Row - 1, Col);
        // A closed editor is only scheduled for deletion. Flushing that queue removes the previous
        // one, so the search below finds just the editor opened now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<TEditor*> Editors = Grid->viewport()->findChildren<TEditor*>();
        // Null covers both no editor and more than one, so callers assert on the result before
        // using it.
        return Editors.size() == 1 ? Editors.constFirst() : nullptr;
    }

    std::unique_ptr<TForm2> Form;
    // Borrowed from Form, which owns the grid.
    TStringGridX* Grid = nullptr;
    QStringList Errors;
    // Tick marks and sent commands share one list, so a comparison checks their order as well as
    // their content.
    QList<QByteArray> Log;
};

// Columns 1 to 5 of a step row.
void SetStep(TRowTable& Table, std::int32_t Row, const QStringList& Cells) {
    // The first text goes to column 1, since column 0 holds the row number. A list shorter than
    // five leaves the remaining columns as they were.
    for (std::int32_t Col = 0; Col < Cells.size(); ++Col)
        Table.SetCells(Col + 1, Row, Cells[Col]);
}

// What the source receives for one row, with the command clock's ticks.
QList<QByteArray> RowCommands(const QByteArray& Time, const QByteArray& Freq,
                              const QByteArray& Value1, const QByteArray& Value2,
                              const QByteArray& Commit) {
    // One row takes five command ticks. The frequency, column 4 of the table, goes out second as
    // VAL3, ahead of both values, and the line with the command code comes last.
    return {"~600",
            "~60",
            "SEQ:TIME," + Time + "\n",
            "~60",
            "SEQ:VAL3," + Freq + "\n",
            "~60",
            "SEQ:VAL1," + Value1 + "\n",
            "~60",
            "SEQ:VAL2," + Value2 + "\n",
            "~60",
            Commit + "\n"};
}

TEST_F(SequenceWindow, StartsWithTheDefaultTableAndItsControls) {
    EXPECT_EQ(Form->windowTitle(), "Sequenz");
    EXPECT_EQ(Grid->ColCount(), 6);
    EXPECT_EQ(Grid->RowCount(), 51);
    for (std::int32_t Col = 0; Col < 6; ++Col)
        EXPECT_EQ(Grid->Cells(Col, 0),
                  QStringList({"Nr.", "Time", "Command", "Value 1", "Frequenz", "Value 2"})[Col]);
    // The expected cells come from the same fill routine applied to an independent table, so this
    // checks that the window shows the defaults, whatever they are.
    TCellTable Fresh(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    FillSequenceDefaults(Fresh);
    for (std::int32_t Row = 1; Row <= 50; ++Row)
        for (std::int32_t Col = 0; Col < 6; ++Col)
            EXPECT_EQ(Grid->Cells(Col, Row), Fresh.Cells(Col, Row)) << Col << "," << Row;
    // Row numbers are padded to two characters, so row 9 has a leading blank.
    EXPECT_EQ(Grid->Cells(0, 9), " 9");
    // Item row 0 is step row 1. Its number cell is locked while the time cell beside it can be
    // edited.
    EXPECT_FALSE(Grid->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(Grid->item(0, 1)->flags() & Qt::ItemIsEditable);

    EXPECT_EQ(Form->Edit1->text(), "1");
    EXPECT_EQ(Form->Edit2->text(), "0");
    EXPECT_EQ(Form->Timer1->interval(), 600);
    EXPECT_EQ(Form->Timer2->interval(), 60);
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_FALSE(Form->Timer2->isActive());
    EXPECT_TRUE(SequenceAnchors.DO_SELECT);
    const struct {
        const char* Name;
        const char* Text;
    } Buttons[] = {{"Button1", "Open File"}, {"Button2", "Save File"},    {"Button9", "Export CSV"},
                   {"Button4", "Close"},     {"Button3", "Transfer SEQ"}, {"Button5", "Go SEQ"},
                   {"Button6", "Stop SEQ"},  {"Button7", "Load SEQ"},     {"Button8", "Store SEQ"}};
    for (const auto& B : Buttons) {
        // The lookup goes by object name, so renaming a control in the form breaks this test even
        // if its text stays the same.
        auto* Button = Form->findChild<QPushButton*>(B.Name);
        ASSERT_NE(Button, nullptr) << B.Name;
        EXPECT_EQ(Button->text(), B.Text);
    }
    EXPECT_EQ(Form->findChild<QLabel*>("Label1")->text(), "Sequenz-Table");
    QStringList MenuItems;
    for (QAction* Item : Form->findChild<QMenu*>("PopupMenu1")->actions())
        MenuItems.append(Item->objectName() + "=" + Item->text());
    EXPECT_EQ(MenuItems, QStringList({"Delete1=Delete", "Block1=Copy", "Move1=Move"}));

    // A new instance does not keep the edits of the last one.
    Grid->SetCells(2, 3, "UAC");
    // The new window is built before the old one is destroyed. Grid still points into the old one,
    // so the check below goes through Form.
    Form = std::make_unique<TForm2>();
    EXPECT_EQ(Form->StringGrid1->Cells(2, 3), "END");
}

TEST_F(SequenceWindow, DownloadSendsEachRowThenTheCount) {
    const auto Concat = [](std::initializer_list<QList<QByteArray>> Parts) {
        QList<QByteArray> All;
        for (const auto& Part : Parts)
            All += Part;
        return All;
    };
    struct TCase {
        const char* Name;
        std::function<void(TForm2&)> Edit;
        QList<QByteArray> Expected;
    };
    // Without an END every row is sent: row 1 commits with NEW and the other 49 with SET.
    QList<QByteArray> FiftyRows;
    for (int Row = 1; Row <= 50; ++Row)
        FiftyRows +=
            RowCommands("00.00.00.000", "50", "0", "0", Row == 1 ? "SEQ:NEW,4" : "SEQ:SET,4");
    // The last command of a row depends on its position and its command cell: UAC in row 1 gives
    // SEQ:NEW,4, and END gives SEQ:SET,255 even in row 1. After the END row, one more row tick
    // sends the count from Edit1 with no command tick of its own.
    const TCase Cases[] = {
        {"UAC then END",
         [](TForm2& F) {
             SetStep(*F.StringGrid1, 1, {"00.00.01.000", "UAC", "230", "50", "0"});
             SetStep(*F.StringGrid1, 2, {"00.00.02.500", "END", "0", "60", "1"});
         },
         Concat({RowCommands("00.00.01.000", "50", "230", "0", "SEQ:NEW,4"),
                 RowCommands("00.00.02.500", "60", "0", "1", "SEQ:SET,255"),
                 {"~600", "SEQ:CNT,1\n"}})},
        {"END in row 1 goes out as SET", [](TForm2&) {},
         Concat({RowCommands("00.00.00.000", "50", "0", "0", "SEQ:SET,255"),
                 {"~600", "SEQ:CNT,1\n"}})},
        {"empty command cell and unchecked cells",
         [](TForm2& F) {
             SetStep(*F.StringGrid1, 1, {"00.00.01.000", "UAC", "1", "50", "0"});
             // Cells are sent as they stand, blanks included, and an empty command leaves the code
             // after SEQ:SET, empty. Such a row does not end the download; row 3, still END by
             // default, does.
             SetStep(*F.StringGrid1, 2, {"bad time", "", " 2 ", "", "x"});
             F.Edit1->setText("3");
         },
         Concat({RowCommands("00.00.01.000", "50", "1", "0", "SEQ:NEW,4"),
                 RowCommands("bad time", "", " 2 ", "x", "SEQ:SET,"),
                 RowCommands("00.00.00.000", "50", "0", "0", "SEQ:SET,255"),
                 {"~600", "SEQ:CNT,3\n"}})},
        {"no END sends all fifty rows",
         [](TForm2& F) {
             for (std::int32_t Row = 1; Row <= 50; ++Row)
                 F.StringGrid1->SetCells(2, Row, "UAC");
             // An empty count field is passed on too, which gives SEQ:CNT, with nothing behind the
             // comma.
             F.Edit1->setText("");
         },
         Concat({FiftyRows, {"~600", "SEQ:CNT,\n"}})},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from the default table, so rows edited by one case cannot leak into the
        // next.
        Form = std::make_unique<TForm2>();
        Grid = Form->StringGrid1;
        Log.clear();
        CaptureSends();
        Case.Edit(*Form);
        RunTransfer();
        EXPECT_EQ(Log, Case.Expected);
        EXPECT_FALSE(Form->Timer1->isActive());
        EXPECT_FALSE(Form->Timer2->isActive());
        EXPECT_TRUE(Form->Button3->isEnabled());
    }
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(SequenceWindow, RunControlButtonsSendTheFieldTextsUnchanged) {
    CaptureSends();
    Form->Edit1->setText("5");
    // The trailing blank has to reappear in the LOAD and STORE commands, which shows that the
    // field is not trimmed.
    Form->Edit2->setText("2 ");
    for (QPushButton* Button : {Form->Button5, Form->Button6, Form->Button7, Form->Button8})
        Button->click();
    // The stop command has a comma before the line end when SERIAL is set and none otherwise. The
    // flag stays false for the rest of this test.
    SERIAL = false;
    Form->Button6->click();
    EXPECT_EQ(Log, QList<QByteArray>({"SEQ:GO,5\n", "SEQ:STOP,\n", "SEQ:LOAD,2 \n",
                                      "SEQ:STORE,2 \n", "SEQ:STOP\n"}));

    // A stop pressed during a download goes out between two of its commands.
    Log.clear();
    Form->Button3->click();
    // The row tick only starts the command clock. The first command tick then sends the time and
    // the second the frequency, with the stop between them.
    Form->Timer1Timer();
    Form->Timer2Timer();
    Form->Button6->click();
    Form->Timer2Timer();
    EXPECT_EQ(Log, QList<QByteArray>({"SEQ:TIME,00.00.00.000\n", "SEQ:STOP\n", "SEQ:VAL3,50\n"}));
    // The stop button does not cancel the download, so the transfer button is still locked.
    EXPECT_FALSE(Form->Button3->isEnabled());
}

TEST_F(SequenceWindow, DownloadReachesTheSerialLineAndStopsWhenThePortIsClosed) {
    // The pseudo terminal pair takes the place of the device on port 7, and the test reads from
    // its other end what the window writes.
    TezPtyPair Line(7);
    TTezComPort Port;
    Port.SetPort(7);
    Port.SetOpen(true);
    COMMAND_PORT = &Port;
    Grid->SetCells(2, 1, "UAC");
    Grid->SetCells(2, 2, "END");
    // Sender is not replaced here, so the commands go through the real channel and Log holds only
    // tick marks.
    RunTransfer();
    const QByteArray Expected = "SEQ:TIME,00.00.00.000\nSEQ:VAL3,50\nSEQ:VAL1,0\nSEQ:VAL2,0\n"
                                "SEQ:NEW,4\nSEQ:TIME,00.00.00.000\nSEQ:VAL3,50\nSEQ:VAL1,0\n"
                                "SEQ:VAL2,0\nSEQ:SET,255\nSEQ:CNT,1\n";
    EXPECT_EQ(Line.ReadFor(Expected.size()), Expected);

    // Every later command would fail the same way: the download ends at the
    // first failure with one message and the button is usable again.
    Port.SetOpen(false);
    Form->Button3->click();
    // The row tick sends nothing, so the closed port is first noticed in the command tick below.
    // That one failure stops both timers.
    TezGuard([this] { Form->Timer1Timer(); });
    TezGuard([this] { Form->Timer2Timer(); });
    EXPECT_EQ(Errors, QStringList({"Port not open"}));
    EXPECT_FALSE(Form->Timer1->isActive());
    EXPECT_FALSE(Form->Timer2->isActive());
    EXPECT_TRUE(Form->Button3->isEnabled());
    // A new button press is a separate operation and reports its own error, which makes two in
    // all.
    Form->Button5->click();
    EXPECT_EQ(Errors.size(), 2);
    // Port is local to the test and is destroyed before TearDown runs, so the global pointer must
    // be cleared first.
    COMMAND_PORT = nullptr;
}

QString FakeGpibLibrary() {
    return QString(TEZ_BINARY_DIR) + "/tests/libfake_gpib_full.so";
}

template <class Fn> Fn FakeGpib(const char* Name) {
    // RTLD_NOLOAD yields a handle only if the library is already loaded. This reaches the same
    // instance the program uses, with its recorded calls, and requires LoadDLL to have run.
    void* Handle = dlopen(FakeGpibLibrary().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(Handle, nullptr);
    void* Symbol = Handle ? dlsym(Handle, Name) : nullptr;
    // Closing only gives back the reference taken above. The symbol stays valid as long as the
    // reference held through LoadDLL exists.
    if (Handle)
        dlclose(Handle);
    return reinterpret_cast<Fn>(Symbol);
}

TEST_F(SequenceWindow, OnGpibTheWindowOpensTheDeviceAndReleasesItOnClose) {
    // The variable must be set before LoadDLL, which takes the library path from it.
    setenv("TEZ_GPIB_LIBRARY", FakeGpibLibrary().toLocal8Bit().constData(), 1);
    ASSERT_EQ(LoadDLL(), 0);
    FakeGpib<void (*)()>("fake_reset")();
    GPIB_DLL = true;
    SERIAL = false;
    IO_TYPE = 2;
    GPIB_ADDR = 5;

    // The window from SetUp was built before the GPIB settings were made. The device is opened
    // during construction, so a new window is needed to see it.
    Form = std::make_unique<TForm2>();
    EXPECT_EQ(DEVHANDLE, 105);
    Form->Button6->click();
    EXPECT_STREQ(FakeGpib<const char* (*)()>("fake_last_write")(), "SEQ:STOP\n");

    // A command that finds another GPIB call in progress is dropped.
    GPIBCALLINPROGRESS = true;
    Form->Edit2->setText("4");
    Form->Button7->click();
    // The last write is still the stop from before, so LOAD did not reach the device, and the flag
    // owned by the other call is left set.
    EXPECT_STREQ(FakeGpib<const char* (*)()>("fake_last_write")(), "SEQ:STOP\n");
    EXPECT_TRUE(GPIBCALLINPROGRESS);
    Form->show();
    // Closing while a call is in progress hides the window but skips the device clear, hence the
    // count of 0.
    Form->Button4->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(FakeGpib<int (*)()>("fake_clears")(), 0);
    GPIBCALLINPROGRESS = false;

    // With the flag released the same button and the same field text now reach the device, and the
    // next close clears it and returns it to local once each.
    Form->Button7->click();
    EXPECT_STREQ(FakeGpib<const char* (*)()>("fake_last_write")(), "SEQ:LOAD,4\n");
    Form->show();
    Form->Button4->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(FakeGpib<int (*)()>("fake_clears")(), 1);
    EXPECT_EQ(FakeGpib<int (*)()>("fake_locals")(), 1);
    EXPECT_FALSE(GPIBCALLINPROGRESS);
    EXPECT_TRUE(Errors.isEmpty());

    // The window is destroyed before the library is unloaded, so its destructor cannot call into
    // code that is gone.
    Form.reset();
    FreeDLL();
    unsetenv("TEZ_GPIB_LIBRARY");
}

TEST_F(SequenceWindow, FileWorkSetsCaptionAndExtensionAndReportsErrors) {
    QTemporaryDir Dir;
    Grid->SetCells(2, 4, "UAC");
    // The name has no extension, so .seq is added, and the caption shows the completed path.
    Form->SaveFile(Dir.filePath("run"));
    EXPECT_EQ(Form->windowTitle(), "Sequenz " + Dir.filePath("run.seq"));
    Form->ExportCsv(Dir.filePath("run"));
    QFile Csv(Dir.filePath("run.csv"));
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly));
    // Cells that contain a blank are quoted, which includes the padded row number of row 1. Lines
    // end with CR and LF.
    EXPECT_TRUE(Csv.readAll().startsWith("Nr.,Time,Command,\"Value 1\",Frequenz,\"Value 2\"\r\n"
                                         "\" 1\",00.00.00.000,END,0,50,0\r\n"));

    Form = std::make_unique<TForm2>();
    Grid = Form->StringGrid1;
    // A missing file leaves the caption alone and reports nothing: the list compared further down
    // holds only the message for the bad time.
    Form->OpenFile(Dir.filePath("missing.seq"));
    EXPECT_EQ(Form->windowTitle(), "Sequenz");
    Form->OpenFile(Dir.filePath("run.seq"));
    EXPECT_EQ(Form->windowTitle(), "Sequenz " + Dir.filePath("run.seq"));
    EXPECT_EQ(Grid->Cells(2, 4), "UAC");

    QFile Bad(Dir.filePath("bad.seq"));
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    // The time has a form the reader rejects, but the rest of the line is still loaded, so row 1
    // shows UDC after the error.
    Bad.write(" 1;0:00:01.000;UDC;1;50;0\r\n");
    Bad.close();
    Form->OpenFile(Bad.fileName());
    EXPECT_EQ(Errors, QStringList({"Read Error Time !"}));
    EXPECT_EQ(Grid->Cells(2, 1), "UDC");

    // File errors end the operation with their message; the table stays.
    Errors.clear();
    // A directory cannot be read as a file, and the save below fails because its folder does not
    // exist. Both messages must name the path concerned.
    TezGuard([&] { Form->OpenFile(Dir.path()); });
    TezGuard([&] { Form->SaveFile(Dir.filePath("no/dir/x")); });
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_TRUE(Errors[0].contains(Dir.path())) << Errors[0].toStdString();
    EXPECT_TRUE(Errors[1].contains(Dir.filePath("no/dir/x.seq"))) << Errors[1].toStdString();
    EXPECT_EQ(Grid->Cells(2, 1), "UDC");
    // Row 4 still comes from run.seq: neither the one-line file loaded after it nor the failed
    // operations touched it.
    EXPECT_EQ(Grid->Cells(2, 4), "UAC");
}

TEST_F(SequenceWindow, TypedCommaBecomesAPeriodInEveryColumn) {
    for (const std::int32_t Col : {1, 3, 5}) {
        SCOPED_TRACE(Col);
        auto* Editor = OpenEditor<QLineEdit>(Col, 2);
        ASSERT_NE(Editor, nullptr);
        Editor->clear();
        // The text is typed key by key because the comma is replaced as the key arrives; setting
        // the text directly would bypass that.
        for (const QChar C : QString("1,5")) {
            QKeyEvent Key(QEvent::KeyPress, C.unicode(), Qt::NoModifier, QString(C));
            QApplication::sendEvent(Editor, &Key);
        }
        QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(Editor, &Enter);
        QApplication::processEvents(); // the editor commits on a queued call
        EXPECT_EQ(Grid->Cells(Col, 2), "1.5");
    }
    // Other keys pass unchanged.
    QChar Key(';');
    // The handler takes the character by reference and changes it in place, so an unchanged
    // variable means the key passes through.
    Form->StringGrid1KeyPress(Key);
    EXPECT_EQ(Key, QChar(';'));
}

TEST_F(SequenceWindow, CommandColumnOffersOnlyThePickList) {
    // FOO is not in the pick list, so the combo box opens with no entry selected, index -1.
    Grid->SetCells(2, 3, "FOO");
    auto* Combo = OpenEditor<QComboBox>(2, 3);
    ASSERT_NE(Combo, nullptr);
    EXPECT_FALSE(Combo->isEditable());
    QStringList Entries;
    for (int K = 0; K < Combo->count(); ++K)
        Entries.append(Combo->itemText(K));
    EXPECT_EQ(Entries, SequencePickList());
    EXPECT_EQ(Combo->currentIndex(), -1);

    // Leaving without a choice keeps a text the list does not have.
    OpenEditor<QLineEdit>(1, 6);
    EXPECT_EQ(Grid->Cells(2, 3), "FOO");

    for (const int Choice : {1, 7}) {
        // Moving to another cell first is needed because making the current cell current again
        // would not open a new editor.
        OpenEditor<QLineEdit>(1, 6);
        Combo = OpenEditor<QComboBox>(2, 3);
        ASSERT_NE(Combo, nullptr);
        Combo->setCurrentIndex(Choice);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test emits it itself.
        emit Combo->activated(Choice);
        EXPECT_EQ(Grid->Cells(2, 3), SequencePickList()[Choice]);
    }
}

// Mouse gestures on the grid's viewport, at the centre of a cell.
class SequenceGestures : public SequenceWindow {
protected:
    void SetUp() override {
        // The base must run first, since it resets the globals and installs the reporter. Prepare
        // then replaces the window it made.
        SequenceWindow::SetUp();
        Prepare();
    }

    // A fresh shown window whose cells tell where they came from:
    // "<col>:<row>".
    void Prepare() {
        SequenceAnchors = TBlockAnchors();
        Form = std::make_unique<TForm2>();
        Grid = Form->StringGrid1;
        Form->show();
        // Pending events are handled so that the layout is done before cell positions are taken
        // from it.
        QApplication::processEvents();
        for (std::int32_t Row = 1; Row <= 50; ++Row)
            for (std::int32_t Col = 1; Col < 6; ++Col)
                Grid->SetCells(Col, Row, QStringLiteral("%1:%2").arg(Col).arg(Row));
    }

    QPoint CellPos(std::int32_t Col, std::int32_t Row) const {
        return Grid->visualRect(Grid->model()->index(Row - 1, Col)).center();
    }

    // Button is the one that caused the event and Buttons are those held after it. A move
    // therefore has no Button, and a release normally has empty Buttons.
    void Mouse(QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               Qt::KeyboardModifiers Keys = Qt::NoModifier) {
        QMouseEvent Event(Type, QPointF(Pos), Grid->viewport()->mapToGlobal(QPointF(Pos)), Button,
                          Buttons, Keys);
        QApplication::sendEvent(Grid->viewport(), &Event);
    }

    // A left press on one cell, a drag over the rows between, the release.
    void LeftDrag(std::int32_t Col, std::int32_t FromRow, std::int32_t ToRow) {
        Mouse(QEvent::MouseButtonPress, CellPos(Col, FromRow), Qt::LeftButton, Qt::LeftButton);
        // The step follows the direction of the drag and the loop includes both ends: from 8 to 6
        // it visits 8, 7 and 6 and stops at 5.
        const std::int32_t Step = ToRow >= FromRow ? 1 : -1;
        for (std::int32_t Row = FromRow; Row != ToRow + Step; Row += Step)
            Mouse(QEvent::MouseMove, CellPos(Col, Row), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, CellPos(Col, ToRow), Qt::LeftButton, Qt::NoButton);
    }

    void RightClick(std::int32_t Row) {
        Mouse(QEvent::MouseButtonPress, CellPos(3, Row), Qt::RightButton, Qt::RightButton);
        Mouse(QEvent::MouseButtonRelease, CellPos(3, Row), Qt::RightButton, Qt::NoButton);
    }
};

TEST_F(SequenceGestures, MenuCommandsActOnTheBlockMarkedWithTheLeftButton) {
    struct TCase {
        const char* Name;
        std::int32_t PressCol, FromRow, ToRow, RightRow;
        // A member pointer lets the table name a menu item before the window of that case exists.
        QAction* TForm2::*Item;
        const char* Expected;
        std::int32_t CurrentRow; // 0: not checked
    };
    // Expected lists the original row numbers in their new order. Copying 3-5 to row 10 overwrites
    // rows 10 to 12, giving 1-9 3-5 13-50, while moving them puts the block before row 10, giving
    // 1-2 6-9 3-5 10-50. A block dragged upwards leaves the table unchanged for all three
    // commands, and copied rows beyond row 50 are dropped.
    const TCase Cases[] = {
        {"click, delete", 3, 5, 5, 9, &TForm2::Delete1, "1-4 6-50 d", 5},
        {"drag, copy", 0, 3, 5, 10, &TForm2::Block1, "1-9 3-5 13-50", 0},
        {"drag, move down", 0, 3, 5, 10, &TForm2::Move1, "1-2 6-9 3-5 10-50", 0},
        {"drag, move up", 0, 10, 12, 4, &TForm2::Move1, "1-3 10-12 4-9 13-50", 0},
        {"move onto itself", 0, 5, 7, 5, &TForm2::Move1, "1-3 5-7 4 8-50", 0},
        {"reversed drag, delete", 0, 8, 6, 10, &TForm2::Delete1, "1-50", 8},
        {"reversed drag, copy", 0, 8, 6, 10, &TForm2::Block1, "1-50", 0},
        {"reversed drag, move", 0, 8, 6, 10, &TForm2::Move1, "1-50", 0},
        {"copy overlapping", 0, 2, 4, 3, &TForm2::Block1, "1-2 2 2 2 6-50", 0},
        {"copy past the end", 0, 48, 50, 49, &TForm2::Block1, "1-48 48 48", 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Prepare();
        // The block is scrolled into view with one row above it. The smaller end is used because a
        // drag may run upwards, and the top row is at least 1.
        Grid->SetTopRow(std::max(1, std::min(Case.FromRow, Case.ToRow) - 1));
        LeftDrag(Case.PressCol, Case.FromRow, Case.ToRow);
        RightClick(Case.RightRow);
        EXPECT_EQ(SequenceAnchors.FROM_ROW, Case.FromRow);
        EXPECT_EQ(SequenceAnchors.TO_ROW, Case.ToRow);
        EXPECT_EQ(SequenceAnchors.C1_FROM_ROW, Case.RightRow);
        EXPECT_TRUE(SequenceAnchors.DO_SELECT);
        EXPECT_TRUE(Form->PopupMenu1->isVisible());
        (Form.get()->*Case.Item)->trigger();
        // The menu is closed by hand, since triggering the action from code does not close it and
        // the next case checks that it opens.
        Form->PopupMenu1->hide();

        EXPECT_EQ(Origins(*Grid), Expand(Case.Expected));
        // The numbers in column 0 stay in sequence and do not travel with the rows.
        for (std::int32_t Row = 1; Row <= 50; ++Row)
            EXPECT_EQ(Grid->Cells(0, Row), RowNumberText(Row));
        // Delete leaves the cursor on the row where the drag began. Copy and move leave a single
        // selected cell, step row 1 in column 1.
        if (Case.CurrentRow > 0)
            EXPECT_EQ(Grid->Row(), Case.CurrentRow);
        else
            EXPECT_EQ(Grid->selectionModel()->selectedIndexes(),
                      QModelIndexList({Grid->model()->index(0, 1)}));
    }
}

TEST_F(SequenceGestures, DragInTheNumberColumnHighlightsRowsAndScrolls) {
    // The drag below aims at the centre of row 11, so that row has to be on screen.
    ASSERT_GT(Grid->viewport()->height(), 11 * 24) << "the window shows at least 11 rows";
    Mouse(QEvent::MouseButtonPress, CellPos(0, 2), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CellPos(0, 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(SequenceAnchors.FROM_COL, 0);
    Mouse(QEvent::MouseButtonPress, CellPos(0, 2), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, CellPos(0, 11), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Grid->TopRow(), 2); // row 11 lies more than 9 rows below row 1
    EXPECT_EQ(Grid->Row(), 11);
    const QModelIndexList Selected = Grid->selectionModel()->selectedIndexes();
    // Rows 2 to 11 are ten rows of five cells each. The number column is not part of the
    // selection.
    EXPECT_EQ(Selected.size(), 10 * 5);
    for (const QModelIndex& Index : Selected) {
        EXPECT_GE(Index.row() + 1, 2);
        EXPECT_LE(Index.row() + 1, 11);
        EXPECT_GE(Index.column(), 1);
    }
    // Above the cells the row counts as 1, which scrolls back up.
    Mouse(QEvent::MouseMove, QPoint(5, -40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Grid->TopRow(), 1);
    EXPECT_EQ(Grid->Row(), 1);
    Mouse(QEvent::MouseButtonRelease, QPoint(5, -40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(SequenceAnchors.TO_ROW, 1); // outside the cells, clamped

    // A drag with a modifier key held, or from another column, does not mark rows.
    Mouse(QEvent::MouseButtonPress, CellPos(3, 4), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, CellPos(3, 6), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CellPos(3, 6), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(SequenceAnchors.FROM_ROW, 4);
    EXPECT_EQ(SequenceAnchors.FROM_COL, 3);
    EXPECT_EQ(SequenceAnchors.TO_ROW, 6);
    Mouse(QEvent::MouseButtonPress, CellPos(0, 9), Qt::LeftButton, Qt::LeftButton,
          Qt::ShiftModifier);
    // The press with Shift held on row 9 is ignored, so the anchor from the drag before it
    // remains.
    EXPECT_EQ(SequenceAnchors.FROM_ROW, 4);
}

TEST_F(SequenceGestures, WheelMakesColumnOneCurrentAndKeepsTheRow) {
    // View row 6 is step row 7, the row expected after the wheel turn.
    Grid->setCurrentCell(6, 4);
    const QPoint Pos = CellPos(4, 7);
    // An angle of -120 is one notch towards the user, which scrolls down.
    QWheelEvent Wheel(QPointF(Pos), Grid->viewport()->mapToGlobal(QPointF(Pos)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid->viewport(), &Wheel);
    EXPECT_EQ(Grid->Col(), 1);
    EXPECT_EQ(Grid->Row(), 7);
    // One notch moves the top row from 1 to 4, while the current row stays 7 and only the column
    // changes from 4 to 1.
    EXPECT_EQ(Grid->TopRow(), 4); // the grid still scrolls (three rows a notch)
}

} // namespace
