// The sequence window driven as the operator drives it: its table, files,
// download clocks (stepped by calling the tick handlers) and mouse gestures.
#include "controlled.h"
#include "sequencewindow.h"

#include "comport.h"
#include "gpib32.h"
#include "gpibgate.h"
#include "gpiblink.h"
#include "guard.h"
#include "ptypair.h"
#include "roworigins.h"
#include "seqfile.h"
#include "seriallink.h"
#include "session.h"
#include "stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

class SequenceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window opens the session's serial port: one that cannot be
        // opened, so no real port is touched.
        ports.link(PORT_NUMBER_DEFAULT, ports.path() + "/missing");
        setTezErrorReporter([this](const QString& message) { errors.append(message); });
        form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
        grid = form->grid;
    }
    void TearDown() override {
        form.reset();
        setTezErrorReporter({});
    }

    // Sends go to the log instead of the link.
    void captureSends() {
        // The sender belongs to this one window; a window built later starts with its own.
        form->sender = [this](const QByteArray& command) { log.append(command); };
    }

    // Presses "Transfer SEQ" and steps the clocks as they would run: "~600"
    // marks a row tick and "~60" a command tick in the log.
    // Progress collects what the window shows after each row tick.
    void runTransfer() {
        form->transferButton->click();
        // The button stays disabled during a download, so a second click cannot start another one
        // over it.
        EXPECT_FALSE(form->transferButton->isEnabled());
        progress.clear();
        // The limits of 100 and 10 merely stop a clock that never ends. A full table needs 51 row
        // ticks, and a row needs 5 command ticks.
        for (int guard = 0; form->rowTimer->isActive() && guard < 100; ++guard) {
            log.append("~600");
            // An error thrown by the handler ends up in errors instead of ending the test.
            tezGuard([this] { form->rowTick(); });
            // Read before the command ticks of the row, so the text is the one set by the row
            // tick. The last entry comes from the tick that sends the count.
            progress << form->transferStatusLabel->text();
            for (int sub = 0; form->commandTimer->isActive() && sub < 10; ++sub) {
                log.append("~60");
                tezGuard([this] { form->commandTick(); });
            }
        }
    }

    // Makes a cell current, which opens its editor, and returns the editor.
    template <class TEditor> TEditor* openEditor(std::int32_t col, std::int32_t row) {
        // The view has to be shown for an editor to open and to have a place in the viewport.
        form->show();
        // The model has no heading row, so grid row 1 is model row 0.
        grid->setCurrentCell(row - 1, col);
        // The editor of the cell just left is deleted later, through the event queue. Without this
        // step both editors could be found and the result would be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<TEditor*> editors = grid->viewport()->findChildren<TEditor*>();
        // Null means that there is not exactly one editor of the wanted type, for example when the
        // cell opens a pick list and a line edit was asked for.
        return editors.size() == 1 ? editors.constFirst() : nullptr;
    }

    TezPortDir ports;
    Session session;
    Controlled controlled{session};
    // The block marks live outside the window, so they carry over from one window to the next
    // until a test resets them.
    BlockAnchors anchors;
    // Declared after the session and the anchors it refers to, so it is destroyed before them.
    std::unique_ptr<SequenceWindow> form;
    StringGrid* grid = nullptr;
    QStringList errors;
    // Holds the commands and the tick marks in one list, which lets a comparison check the order
    // between them.
    QList<QByteArray> log;
    QStringList progress;
};

// Columns 1 to 5 of a step row.
void setStep(RowTable& table, std::int32_t row, const QStringList& cells) {
    // The first text goes to column 1, so the row number is left alone. A list shorter than five
    // leaves the remaining columns as they are.
    for (std::int32_t col = 0; col < cells.size(); ++col)
        table.setCells(col + 1, row, cells[col]);
}

// What the source receives for one row, with the command clock's ticks.
QList<QByteArray> rowCommands(const QByteArray& time, const QByteArray& freq,
                              const QByteArray& value1, const QByteArray& value2,
                              const QByteArray& commit) {
    // One row tick is followed by five command ticks with one command each. The frequency goes out
    // before value 1 although its column comes after it. The commit command is passed in without
    // its line end, since its name and code differ from row to row.
    return {"~600",
            "~60",
            "SEQ:TIME," + time + "\n",
            "~60",
            "SEQ:VAL3," + freq + "\n",
            "~60",
            "SEQ:VAL1," + value1 + "\n",
            "~60",
            "SEQ:VAL2," + value2 + "\n",
            "~60",
            commit + "\n"};
}

TEST_F(SequenceWindowTest, StartsWithTheDefaultTableAndItsControls) {
    EXPECT_EQ(form->windowTitle(), "Sequenz");
    EXPECT_EQ(grid->colCount(), 6);
    EXPECT_EQ(grid->gridRowCount(), 51);
    for (std::int32_t col = 0; col < 6; ++col)
        EXPECT_EQ(grid->cells(col, 0),
                  QStringList({"Nr.", "Time", "Command", "Value 1", "Frequenz", "Value 2"})[col]);
    CellTable fresh(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    fillSequenceDefaults(fresh);
    for (std::int32_t row = 1; row <= 50; ++row)
        for (std::int32_t col = 0; col < 6; ++col)
            EXPECT_EQ(grid->cells(col, row), fresh.cells(col, row)) << col << "," << row;
    EXPECT_EQ(grid->cells(0, 9), " 9");
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);

    EXPECT_EQ(form->countEdit->text(), "1");
    EXPECT_EQ(form->sequenceNumberEdit->text(), "0");
    EXPECT_EQ(form->rowTimer->interval(), 600);
    EXPECT_EQ(form->commandTimer->interval(), 60);
    EXPECT_FALSE(form->rowTimer->isActive());
    EXPECT_FALSE(form->commandTimer->isActive());
    EXPECT_TRUE(anchors.DO_SELECT);
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"openButton", "Open File"},        {"saveButton", "Save File"},
                   {"exportCsvButton", "Export CSV"},  {"closeButton", "Close"},
                   {"transferButton", "Transfer SEQ"}, {"goButton", "Go SEQ"},
                   {"stopButton", "Stop SEQ"},         {"loadButton", "Load SEQ"},
                   {"storeButton", "Store SEQ"}};
    for (const auto& b : buttons) {
        auto* button = form->findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.text);
    }
    EXPECT_EQ(form->findChild<QLabel*>("titleLabel")->text(), "Sequenz-Table");
    QStringList menuItems;
    for (QAction* item : form->findChild<QMenu*>("popupMenu")->actions())
        menuItems.append(item->objectName() + "=" + item->text());
    EXPECT_EQ(menuItems, QStringList({"deleteRowsAction=Delete", "copyRowsAction=Copy",
                                      "moveRowsAction=Move"}));

    // A new instance does not keep the edits of the last one.
    grid->setCells(2, 3, "UAC");
    form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
    EXPECT_EQ(form->grid->cells(2, 3), "END");
}

TEST_F(SequenceWindowTest, DownloadSendsEachRowThenTheCount) {
    const auto concat = [](std::initializer_list<QList<QByteArray>> parts) {
        QList<QByteArray> all;
        for (const auto& part : parts)
            all += part;
        return all;
    };
    struct Case {
        const char* name;
        std::function<void(SequenceWindow&)> edit;
        QList<QByteArray> expected;
        int rows; // shown as sent
    };
    QList<QByteArray> fiftyRows;
    for (int row = 1; row <= 50; ++row)
        fiftyRows +=
            rowCommands("00.00.00.000", "50", "0", "0", row == 1 ? "SEQ:NEW,4" : "SEQ:SET,4");
    const Case cases[] = {
        {"UAC then END",
         [](SequenceWindow& f) {
             setStep(*f.grid, 1, {"00.00.01.000", "UAC", "230", "50", "0"});
             setStep(*f.grid, 2, {"00.00.02.500", "END", "0", "60", "1"});
         },
         concat({rowCommands("00.00.01.000", "50", "230", "0", "SEQ:NEW,4"),
                 rowCommands("00.00.02.500", "60", "0", "1", "SEQ:SET,255"),
                 {"~600", "SEQ:CNT,1\n"}}),
         2},
        {"END in row 1 goes out as SET", [](SequenceWindow&) {},
         concat(
             {rowCommands("00.00.00.000", "50", "0", "0", "SEQ:SET,255"), {"~600", "SEQ:CNT,1\n"}}),
         1},
        {"empty command cell and unchecked cells",
         [](SequenceWindow& f) {
             setStep(*f.grid, 1, {"00.00.01.000", "UAC", "1", "50", "0"});
             setStep(*f.grid, 2, {"bad time", "", " 2 ", "", "x"});
             f.countEdit->setText("3");
         },
         concat({rowCommands("00.00.01.000", "50", "1", "0", "SEQ:NEW,4"),
                 rowCommands("bad time", "", " 2 ", "x", "SEQ:SET,"),
                 rowCommands("00.00.00.000", "50", "0", "0", "SEQ:SET,255"),
                 {"~600", "SEQ:CNT,3\n"}}),
         3},
        {"no END sends all fifty rows",
         [](SequenceWindow& f) {
             for (std::int32_t row = 1; row <= 50; ++row)
                 f.grid->setCells(2, row, "UAC");
             f.countEdit->setText("");
         },
         concat({fiftyRows, {"~600", "SEQ:CNT,\n"}}), 50},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
        grid = form->grid;
        log.clear();
        captureSends();
        testCase.edit(*form);
        runTransfer();
        EXPECT_EQ(log, testCase.expected);
        // Each row as it goes, then done.
        QStringList shown;
        for (int row = 1; row <= testCase.rows; ++row)
            shown << QString("Sending row %1 of %2").arg(row).arg(testCase.rows);
        shown << QString("Transfer done: %1 %2 and the count sent")
                     .arg(testCase.rows)
                     .arg(testCase.rows == 1 ? "row" : "rows");
        EXPECT_EQ(progress, shown);
        EXPECT_FALSE(form->rowTimer->isActive());
        EXPECT_FALSE(form->commandTimer->isActive());
        EXPECT_TRUE(form->transferButton->isEnabled());
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SequenceWindowTest, RunControlButtonsSendTheFieldTextsUnchanged) {
    captureSends();
    form->countEdit->setText("5");
    // The trailing blank must reach the device, so the field is neither trimmed nor turned into a
    // number.
    form->sequenceNumberEdit->setText("2 ");
    for (QPushButton* button :
         {form->goButton, form->stopButton, form->loadButton, form->storeButton})
        button->click();
    // The connection type is looked at when the button is clicked: the same window now sends the
    // stop command without its comma.
    session.settings.ioType = IO_GPIB_BY_ADDRESS;
    form->stopButton->click();
    EXPECT_EQ(log, QList<QByteArray>({"SEQ:GO,5\n", "SEQ:STOP,\n", "SEQ:LOAD,2 \n",
                                      "SEQ:STORE,2 \n", "SEQ:STOP\n"}));

    // A stop pressed during a download goes out between two of its commands.
    log.clear();
    form->transferButton->click();
    // The row tick sends nothing itself; it just sets the row going for the command clock.
    form->rowTick();
    form->commandTick();
    form->stopButton->click();
    // The stop leaves the step counter alone, so the download goes on with the second command of
    // the row.
    form->commandTick();
    EXPECT_EQ(log, QList<QByteArray>({"SEQ:TIME,00.00.00.000\n", "SEQ:STOP\n", "SEQ:VAL3,50\n"}));
    // The stop command goes to the device and does not end the download in the window.
    EXPECT_FALSE(form->transferButton->isEnabled());
}

TEST_F(SequenceWindowTest, DownloadReachesTheSerialLineAndStopsWhenThePortIsClosed) {
    TezPtyPair line(7, &ports);
    ComPort& port = session.serialPort()->port();
    port.setPort(7);
    port.setOpen(true);
    grid->setCells(2, 1, "UAC");
    grid->setCells(2, 2, "END");
    runTransfer();
    const QByteArray expected = "SEQ:TIME,00.00.00.000\nSEQ:VAL3,50\nSEQ:VAL1,0\nSEQ:VAL2,0\n"
                                "SEQ:NEW,4\nSEQ:TIME,00.00.00.000\nSEQ:VAL3,50\nSEQ:VAL1,0\n"
                                "SEQ:VAL2,0\nSEQ:SET,255\nSEQ:CNT,1\n";
    EXPECT_EQ(line.readFor(expected.size()), expected);

    // Every later command would fail the same way: the download ends at the
    // first failure with one message and the button is usable again.
    port.setOpen(false);
    form->transferButton->click();
    tezGuard([this] { form->rowTick(); });
    tezGuard([this] { form->commandTick(); });
    EXPECT_EQ(errors, QStringList({"Port not open"}));
    EXPECT_EQ(form->transferStatusLabel->text(), "Transfer failed at row 1: Port not open");
    EXPECT_FALSE(form->rowTimer->isActive());
    EXPECT_FALSE(form->commandTimer->isActive());
    EXPECT_TRUE(form->transferButton->isEnabled());
    form->goButton->click();
    EXPECT_EQ(errors.size(), 2);
}

QString fakeGpibLibrary() {
    return QString(TEZ_BINARY_DIR) + "/tests/libfake_gpib_full.so";
}

template <class Fn> Fn fakeGpib(const char* name) {
    // RTLD_NOLOAD gives a handle only if the library is loaded already. The counters read through
    // it are therefore those of the copy the program uses, and loadDLL has to come first.
    void* handle = dlopen(fakeGpibLibrary().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    void* symbol = handle ? dlsym(handle, name) : nullptr;
    // Gives back just the reference taken by dlopen above. The library stays loaded through
    // loadDLL, so the symbol remains usable until freeDLL.
    if (handle)
        dlclose(handle);
    return reinterpret_cast<Fn>(symbol);
}

TEST_F(SequenceWindowTest, OnGpibTheWindowOpensTheDeviceAndReleasesItOnClose) {
    setenv("TEZ_GPIB_LIBRARY", fakeGpibLibrary().toLocal8Bit().constData(), 1);
    ASSERT_EQ(loadDLL(), 0);
    fakeGpib<void (*)()>("fake_reset")();
    session.gpib().device().setLibraryLoaded(true);
    session.settings.ioType = IO_GPIB_BY_ADDRESS;
    session.settings.gpibAddress = 5;
    session.applySettings();

    GpibQueue& queue = session.gpibQueue();
    form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_EQ(session.gpib().device().handle(), 105);
    form->stopButton->click();
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_STREQ(fakeGpib<const char* (*)()>("fake_last_write")(), "SEQ:STOP\n");

    // Behind another GPIB call in progress, the command and the release on
    // close wait their turn, in order.
    GpibGate busy(queue);
    form->sequenceNumberEdit->setText("4");
    form->loadButton->click();
    form->show();
    form->closeButton->click();
    EXPECT_FALSE(form->isVisible());
    tezPumpEvents(20);
    EXPECT_STREQ(fakeGpib<const char* (*)()>("fake_last_write")(), "SEQ:STOP\n");
    EXPECT_EQ(fakeGpib<int (*)()>("fake_clears")(), 0);
    EXPECT_TRUE(session.gpib().busy());
    busy.open();
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_STREQ(fakeGpib<const char* (*)()>("fake_last_write")(), "SEQ:LOAD,4\n");
    EXPECT_EQ(fakeGpib<int (*)()>("fake_clears")(), 1);
    EXPECT_EQ(fakeGpib<int (*)()>("fake_locals")(), 1);
    EXPECT_TRUE(errors.isEmpty());

    form.reset();
    freeDLL();
    unsetenv("TEZ_GPIB_LIBRARY");
}

TEST_F(SequenceWindowTest, FileWorkSetsCaptionAndExtensionAndReportsErrors) {
    QTemporaryDir dir;
    grid->setCells(2, 4, "UAC");
    form->saveFile(dir.filePath("run"));
    EXPECT_EQ(form->windowTitle(), "Sequenz " + dir.filePath("run.seq"));
    form->exportCsv(dir.filePath("run"));
    QFile csv(dir.filePath("run.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().startsWith("Nr.,Time,Command,\"Value 1\",Frequenz,\"Value 2\"\r\n"
                                         "\" 1\",00.00.00.000,END,0,50,0\r\n"));

    form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
    grid = form->grid;
    form->openFile(dir.filePath("missing.seq"));
    EXPECT_EQ(form->windowTitle(), "Sequenz");
    form->openFile(dir.filePath("run.seq"));
    EXPECT_EQ(form->windowTitle(), "Sequenz " + dir.filePath("run.seq"));
    EXPECT_EQ(grid->cells(2, 4), "UAC");

    QFile bad(dir.filePath("bad.seq"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(" 1;0:00:01.000;UDC;1;50;0\r\n");
    bad.close();
    form->openFile(bad.fileName());
    EXPECT_EQ(errors, QStringList({"Read Error Time !"}));
    EXPECT_EQ(grid->cells(2, 1), "UDC");

    // File errors end the operation with their message; the table stays.
    errors.clear();
    tezGuard([&] { form->openFile(dir.path()); });
    tezGuard([&] { form->saveFile(dir.filePath("no/dir/x")); });
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(dir.path())) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(dir.filePath("no/dir/x.seq"))) << errors[1].toStdString();
    EXPECT_EQ(grid->cells(2, 1), "UDC");
    EXPECT_EQ(grid->cells(2, 4), "UAC");
}

TEST_F(SequenceWindowTest, TypedCommaBecomesAPeriodInEveryColumn) {
    for (const std::int32_t col : {1, 3, 5}) {
        SCOPED_TRACE(col);
        auto* editor = openEditor<QLineEdit>(col, 2);
        ASSERT_NE(editor, nullptr);
        // The cell's default text is removed first, so that the result is just what is typed.
        editor->clear();
        // The characters are sent one at a time because the comma is replaced as its key arrives,
        // not when the text is committed.
        for (const QChar c : QString("1,5")) {
            QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents(); // the editor commits on a queued call
        EXPECT_EQ(grid->cells(col, 2), "1.5");
    }
    // Other keys pass unchanged.
    QChar key(';');
    // The handler may change the key it is given, which is why the variable is compared
    // afterwards.
    form->gridKeyPress(key);
    EXPECT_EQ(key, QChar(';'));
}

TEST_F(SequenceWindowTest, CommandColumnOffersOnlyThePickList) {
    // A word outside the list, as a loaded file may contain.
    grid->setCells(2, 3, "FOO");
    auto* combo = openEditor<QComboBox>(2, 3);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    QStringList entries;
    for (int k = 0; k < combo->count(); ++k)
        entries.append(combo->itemText(k));
    EXPECT_EQ(entries, sequencePickList());
    // No entry is selected. Choosing the first one instead would overwrite the cell as soon as the
    // operator passes through it.
    EXPECT_EQ(combo->currentIndex(), -1);

    // Leaving without a choice keeps a text the list does not have.
    openEditor<QLineEdit>(1, 6);
    EXPECT_EQ(grid->cells(2, 3), "FOO");

    // Entry 7 is the empty word: choosing it has to empty the cell and must not be taken for
    // leaving without a choice.
    for (const int choice : {1, 7}) {
        openEditor<QLineEdit>(1, 6);
        combo = openEditor<QComboBox>(2, 3);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(choice);
        // setCurrentIndex does not emit activated, which stands for a choice by the user, so the
        // test emits it.
        emit combo->activated(choice);
        EXPECT_EQ(grid->cells(2, 3), sequencePickList()[choice]);
    }
}

// Mouse gestures on the grid's viewport, at the centre of a cell.
class SequenceGestures : public SequenceWindowTest {
protected:
    void SetUp() override {
        // The base class installs the error reporter and the closed port; prepare then replaces
        // the window it built.
        SequenceWindowTest::SetUp();
        prepare();
    }

    // A fresh shown window whose cells tell where they came from:
    // "<col>:<row>".
    void prepare() {
        anchors = BlockAnchors();
        form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
        grid = form->grid;
        form->show();
        QApplication::processEvents();
        for (std::int32_t row = 1; row <= 50; ++row)
            for (std::int32_t col = 1; col < 6; ++col)
                grid->setCells(col, row, QStringLiteral("%1:%2").arg(col).arg(row));
    }

    QPoint cellPos(std::int32_t col, std::int32_t row) const {
        // For a row scrolled out of view the point lies outside the viewport, so a test has to
        // scroll the row into view before it clicks there.
        return grid->visualRect(grid->model()->index(row - 1, col)).center();
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // The event goes straight to the viewport and is handled before sendEvent returns, so the
        // real mouse pointer plays no part. On a move, button is empty and buttons names the one
        // held down; on a release it is the other way round.
        QMouseEvent event(type, QPointF(pos), grid->viewport()->mapToGlobal(QPointF(pos)), button,
                          buttons, keys);
        QApplication::sendEvent(grid->viewport(), &event);
    }

    // A left press on one cell, a drag over the rows between, the release.
    void leftDrag(std::int32_t col, std::int32_t fromRow, std::int32_t toRow) {
        mouse(QEvent::MouseButtonPress, cellPos(col, fromRow), Qt::LeftButton, Qt::LeftButton);
        const std::int32_t step = toRow >= fromRow ? 1 : -1;
        // Moves over each row on the way, both ends included. A drag from 8 to 6 has step -1 and
        // visits 8, 7 and 6.
        for (std::int32_t row = fromRow; row != toRow + step; row += step)
            mouse(QEvent::MouseMove, cellPos(col, row), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, cellPos(col, toRow), Qt::LeftButton, Qt::NoButton);
    }

    void rightClick(std::int32_t row) {
        // Clicks in column 3, so the target row does not depend on the number column.
        mouse(QEvent::MouseButtonPress, cellPos(3, row), Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, cellPos(3, row), Qt::RightButton, Qt::NoButton);
    }
};

TEST_F(SequenceGestures, MenuCommandsActOnTheBlockMarkedWithTheLeftButton) {
    struct Case {
        const char* name;
        std::int32_t pressCol, fromRow, toRow, rightRow;
        // A pointer to the member, not to an action, because each case builds a new window with
        // actions of its own.
        QAction* SequenceWindow::*item;
        const char* expected;
        std::int32_t currentRow; // 0: not checked
    };
    // A copy overwrites: rows 3 to 5 copied to 10 replace rows 10 to 12. It goes from the top
    // down, so copying 2 to 4 onto 3 reads rows it has just written and repeats row 2, and what
    // would fall behind row 50 is dropped. A move shifts the rows between: rows 3 to 5 moved to 10
    // come after 6 to 9 and before 10. A block dragged upwards changes nothing.
    const Case cases[] = {
        {"click, delete", 3, 5, 5, 9, &SequenceWindow::deleteRowsAction, "1-4 6-50 d", 5},
        {"drag, copy", 0, 3, 5, 10, &SequenceWindow::copyRowsAction, "1-9 3-5 13-50", 0},
        {"drag, move down", 0, 3, 5, 10, &SequenceWindow::moveRowsAction, "1-2 6-9 3-5 10-50", 0},
        {"drag, move up", 0, 10, 12, 4, &SequenceWindow::moveRowsAction, "1-3 10-12 4-9 13-50", 0},
        {"move onto itself", 0, 5, 7, 5, &SequenceWindow::moveRowsAction, "1-3 5-7 4 8-50", 0},
        {"reversed drag, delete", 0, 8, 6, 10, &SequenceWindow::deleteRowsAction, "1-50", 8},
        {"reversed drag, copy", 0, 8, 6, 10, &SequenceWindow::copyRowsAction, "1-50", 0},
        {"reversed drag, move", 0, 8, 6, 10, &SequenceWindow::moveRowsAction, "1-50", 0},
        {"copy overlapping", 0, 2, 4, 3, &SequenceWindow::copyRowsAction, "1-2 2 2 2 6-50", 0},
        {"copy past the end", 0, 48, 50, 49, &SequenceWindow::copyRowsAction, "1-48 48 48", 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        prepare();
        // Puts the row above the block at the top, but never less than row 1, so that the cells
        // clicked are in view. For a drag from 8 to 6 the top row is 5.
        grid->setTopRow(std::max(1, std::min(testCase.fromRow, testCase.toRow) - 1));
        leftDrag(testCase.pressCol, testCase.fromRow, testCase.toRow);
        rightClick(testCase.rightRow);
        // The anchors keep the direction of the drag: from 8 to 6 they hold 8 and 6, unsorted,
        // which is how the commands can tell a reversed block.
        EXPECT_EQ(anchors.FROM_ROW, testCase.fromRow);
        EXPECT_EQ(anchors.TO_ROW, testCase.toRow);
        // The right click sets its own anchor and leaves the marked block alone.
        EXPECT_EQ(anchors.C1_FROM_ROW, testCase.rightRow);
        EXPECT_TRUE(anchors.DO_SELECT);
        EXPECT_TRUE(form->popupMenu->isVisible());
        (form.get()->*testCase.item)->trigger();
        form->popupMenu->hide();

        EXPECT_EQ(origins(*grid), expand(testCase.expected));
        // The numbers stay 1 to 50 in order whatever is done to the rows.
        for (std::int32_t row = 1; row <= 50; ++row)
            EXPECT_EQ(grid->cells(0, row), rowNumberText(row));
        // After a delete the current row is the one where the drag began; after a copy or a move,
        // one cell is selected: column 1 of row 1.
        if (testCase.currentRow > 0)
            EXPECT_EQ(grid->gridRow(), testCase.currentRow);
        else
            EXPECT_EQ(grid->selectionModel()->selectedIndexes(),
                      QModelIndexList({grid->model()->index(0, 1)}));
    }
}

TEST_F(SequenceGestures, DragInTheNumberColumnHighlightsRowsAndScrolls) {
    // ASSERT, because the positions used below mean nothing if row 11 is out of view.
    ASSERT_GT(grid->viewport()->height(), 11 * 24) << "the window shows at least 11 rows";
    mouse(QEvent::MouseButtonPress, cellPos(0, 2), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellPos(0, 2), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(anchors.FROM_COL, 0);
    mouse(QEvent::MouseButtonPress, cellPos(0, 2), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, cellPos(0, 11), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(grid->topRow(), 1); // row 11 is in view: no scrolling
    EXPECT_EQ(grid->gridRow(), 11);
    QModelIndexList selected = grid->selectionModel()->selectedIndexes();
    // Rows 2 to 11 are 10 rows with 5 columns each; the number column itself is not selected.
    EXPECT_EQ(selected.size(), 10 * 5);
    for (const QModelIndex& index : selected) {
        EXPECT_GE(index.row() + 1, 2);
        EXPECT_LE(index.row() + 1, 11);
        EXPECT_GE(index.column(), 1);
    }
    // Below the rows in view each move scrolls one row, and the selection
    // ends at the last row in view.
    const QPoint below(5, grid->viewport()->height() + 10);
    // Taken before the first scroll, because bottomRow changes with each one.
    const std::int32_t lastInView = grid->bottomRow();
    mouse(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(grid->topRow(), 2);
    // The top row went from 1 to 2, so the last row in view is one further down as well.
    EXPECT_EQ(grid->gridRow(), lastInView + 1);
    mouse(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(grid->topRow(), 3);
    EXPECT_EQ(grid->gridRow(), lastInView + 2);
    selected = grid->selectionModel()->selectedIndexes();
    // The selection still starts at row 2. It ends at lastInView + 2, which makes lastInView + 1
    // rows of 5 columns.
    EXPECT_EQ(selected.size(), (lastInView + 2 - 1) * 5);
    // Above the rows in view each move scrolls one row back up.
    for (const std::int32_t top : {2, 1, 1}) {
        mouse(QEvent::MouseMove, QPoint(5, -40), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(grid->topRow(), top);
        EXPECT_EQ(grid->gridRow(), top);
    }
    mouse(QEvent::MouseButtonRelease, QPoint(5, -40), Qt::LeftButton, Qt::NoButton);
    // The release is above the grid, where there is no cell, and still gives a valid row for the
    // menu commands.
    EXPECT_EQ(anchors.TO_ROW, 1); // outside the cells, clamped

    // A drag with a modifier key held, or from another column, does not mark rows.
    mouse(QEvent::MouseButtonPress, cellPos(3, 4), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, cellPos(3, 6), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cellPos(3, 6), Qt::LeftButton, Qt::NoButton);
    // Press and release set the anchors in column 3 too, so a block can be marked from there even
    // without the highlight.
    EXPECT_EQ(anchors.FROM_ROW, 4);
    EXPECT_EQ(anchors.FROM_COL, 3);
    EXPECT_EQ(anchors.TO_ROW, 6);
    mouse(QEvent::MouseButtonPress, cellPos(0, 9), Qt::LeftButton, Qt::LeftButton,
          Qt::ShiftModifier);
    // The press with Shift on row 9 is ignored, and the mark from the drag before it stays.
    EXPECT_EQ(anchors.FROM_ROW, 4);
}

TEST_F(SequenceGestures, WheelMakesColumnOneCurrentAndKeepsTheRow) {
    // Model row 6 is grid row 7. Column 4 is chosen so that the change to column 1 shows.
    grid->setCurrentCell(6, 4);
    const QPoint pos = cellPos(4, 7);
    // An angle of -120 is one notch of the wheel towards the operator, which scrolls down.
    QWheelEvent wheel(QPointF(pos), grid->viewport()->mapToGlobal(QPointF(pos)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_EQ(grid->col(), 1);
    EXPECT_EQ(grid->gridRow(), 7);
    EXPECT_EQ(grid->topRow(), 4); // the grid still scrolls (three rows a notch)
}

TEST_F(SequenceGestures, GesturesKeepTheOperatorsRows) {
    struct Gesture {
        const char* name;
        // Runs after prepare has built the window of the case, so it must look up the grid and the
        // editors itself when it is called.
        std::function<void()> act;
        const char* rows;     // origins of the rows afterwards
        std::int32_t current; // current row afterwards; 0: not checked
        bool popup;           // the popup menu is open afterwards
    };
    auto key = [](QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Sent straight to the given widget, so the test does not depend on which window has the
        // focus.
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(target, &press);
    };
    // Opens the list anew at each call, because the windows of earlier cases are gone together
    // with their editors.
    auto pickList = [this] { return openEditor<QComboBox>(2, 5); };
    // Each gesture except the delete must leave the rows as they were. The arrow keys in the pick
    // list move from row 5 to 6 or 4 and do not pick another word.
    const Gesture gestures[] = {
        {"drag rows 9 to 11 with row 1 in view, Delete",
         [this] {
             // No scrolling first: the drag starts from a view with row 1 at the top. The three
             // deleted rows come back as default rows at the end.
             leftDrag(0, 9, 11);
             rightClick(10);
             form->deleteRowsAction->trigger();
             form->popupMenu->hide();
         },
         "1-8 12-50 d d d", 0, false},
        {"Down in the pick list", [&] { key(pickList(), Qt::Key_Down); }, "1-50", 6, false},
        {"Up in the pick list", [&] { key(pickList(), Qt::Key_Up); }, "1-50", 4, false},
        {"wheel on the pick list",
         [&] {
             QComboBox* combo = pickList();
             QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(),
                               QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                               false);
             // The wheel over the list scrolls the grid. Neither the word in the cell nor the
             // current row may change.
             QApplication::sendEvent(combo, &wheel);
             EXPECT_GT(grid->topRow(), 1) << "the grid scrolled";
         },
         "1-50", 5, false},
        {"Escape in a cell and on the window",
         [&] {
             // The first Escape goes to the editor and the second to the window, which must not
             // close on it.
             key(openEditor<QLineEdit>(3, 5), Qt::Key_Escape);
             key(form.get(), Qt::Key_Escape);
             EXPECT_TRUE(form->isVisible());
         },
         "1-50", 5, false},
        {"Menu key in a cell", [&] { key(openEditor<QLineEdit>(3, 7), Qt::Key_Menu); }, "1-50", 7,
         true},
        {"Shift+F10 on the grid",
         [&] {
             // Opens the menu from the keyboard without an editor; model row 7 is grid row 8.
             grid->setCurrentCell(7, 3);
             key(grid, Qt::Key_F10, Qt::ShiftModifier);
         },
         "1-50", 8, true},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        prepare();
        g.act();
        EXPECT_EQ(origins(*grid), expand(g.rows));
        const QStringList rows = origins(*grid);
        for (std::int32_t row = 1; row <= 50; ++row) {
            if (rows[row - 1] != "d") {
                // origins looks at column 1 alone. This compares the command in column 2 with it,
                // so a word changed by a key or the wheel is found although the row did not move.
                // Appended default rows have no origin and are left out.
                EXPECT_EQ(grid->cells(2, row), "2:" + rows[row - 1]) << row;
            }
        }
        if (g.current > 0) {
            EXPECT_EQ(grid->gridRow(), g.current);
        }
        EXPECT_EQ(form->popupMenu->isVisible(), g.popup);
        // An open popup would take the input meant for the next case.
        form->popupMenu->hide();
    }
}

TEST_F(SequenceGestures, VisitingALongCellKeepsItWhole) {
    // A QLineEdit holds 32767 characters unless told otherwise, so 40000 would be cut off by
    // simply opening and leaving the cell.
    const QString longText(40000, QLatin1Char('x'));
    grid->setCells(3, 5, longText);
    ASSERT_NE(openEditor<QLineEdit>(3, 5), nullptr);
    // Going to another cell closes the editor and commits its text.
    openEditor<QLineEdit>(1, 6);
    EXPECT_EQ(grid->cells(3, 5), longText);
    // Typing still changes it.
    QLineEdit* editor = openEditor<QLineEdit>(3, 5);
    ASSERT_NE(editor, nullptr);
    // Puts the cursor behind the last character and drops any selection, so that the letter is
    // added and does not replace the text.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "y");
    openEditor<QLineEdit>(1, 6);
    EXPECT_EQ(grid->cells(3, 5), longText + "y");
}

TEST_F(SequenceWindowTest, ClosingWithUnsavedChangesAsksFirst) {
    struct Case {
        const char* name;
        bool edit;
        int answer; // what the operator answers; none is asked without an edit
        bool asked;
        bool closed;
    };
    const Case cases[] = {
        {"no change", false, QMessageBox::Cancel, false, true},
        {"changed, Cancel", true, QMessageBox::Cancel, true, false},
        {"changed, Discard", true, QMessageBox::Discard, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<SequenceWindow>(controlled.controller, anchors);
        grid = form->grid;
        bool asked = false;
        form->askToSaveChanges = [&](const QString&) {
            asked = true;
            return c.answer;
        };
        form->show();
        if (c.edit)
            grid->setCells(3, 4, "230");
        form->closeButton->click();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(!form->isVisible(), c.closed);
    }
    // A saved table closes without a question.
    QTemporaryDir dir;
    form->saveFile(dir.filePath("saved.seq"));
    EXPECT_FALSE(form->tableChanged());
    form->closeButton->click();
    EXPECT_FALSE(form->isVisible());
}

} // namespace
