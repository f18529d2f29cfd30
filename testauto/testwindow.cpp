/*
 * Shows a dialog in which a table of test steps is edited, run through a test engine and turned
 * into a report that can be saved, exported or printed. Start, Single Step and Repeat Step go
 * through whenSafe(), which checks the table and has the guard answer before the engine is called.
 * From then on the run clock calls runTick(), and the engine reads options and shows results
 * through the window's own view methods. With a controller the window also has a session, a
 * session link and a safety object; on a bare link it has none of them, so shared paths test for
 * them first. Closing runs through done(), or endBySignal() without questions, and both finish in
 * windowClosed().
 */
#include "testwindow.h"

#include "clock.h"
#include "closequestion.h"
#include "gridblockedit.h"
#include "guard.h"
#include "historyrecorder.h"
#include "link.h"
#include "reportprint.h"
#include "resultgrid.h"
#include "runclock.h"
#include "runhistory.h"
#include "runsafety.h"
#include "session.h"
#include "sourcecontroller.h"
#include "station.h"
#include "stepduration.h"
#include "stringgrid.h"
#include "testfile.h"
#include "testlink.h"
#include "testreport.h"
#include "variableprompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QString CAPTION = QStringLiteral("Test");
const QString TEST_FILTER = QStringLiteral("Test Files (*.tst);;All Files (*.*)");
const QString REPORT_FILTER = QStringLiteral("Report Files (*.rpt);;All Files (*.*)");
const QString TEXT_FILTER = QStringLiteral("Text Files (*.txt);;All Files (*.*)");
const QString CSV_FILTER = QStringLiteral("Text Files (*.csv);;All Files (*.*)");
// Pixels per step column, in column order. A TEST_COL_COUNT below ten would not compile; a larger
// one would give the added columns width 0 until a width is entered here.
const int COLUMN_WIDTHS[TEST_COL_COUNT] = {75, 74, 146, 64, 62, 63, 65, 61, 143, 63};

// Returns the pointer it was given, so a control or action can be created, named and stored in one
// expression. The object name is what findChild() and style sheets look for.
template <class T> T* named(T* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

// Sets three roles because Qt draws text from a different one per widget kind: line edits from
// Text, buttons from ButtonText, labels from WindowText. The widget's other colours stay as they
// are.
void setTextColour(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::WindowText, colour);
    control->setPalette(palette);
}

// The green of "Start" and "Single Step": dark green on a light button, a
// light green on a dark one, where dark green could not be read.
QColor readableGreen(const QPalette& palette) {
    // Lightness runs from 0 to 255, so 128 splits it in the middle: a button colour of lightness
    // 240 gets dark green, one of 50 the light green.
    return palette.color(QPalette::Button).lightness() < 128 ? QColor(0x7C, 0xDC, 0x7C)
                                                             : QColor(Qt::darkGreen);
}

// Enables a widget again however the scope ends.
class EnableAgain {
public:
    // Does not disable the widget itself; the caller does that first. The destructor enables it
    // whatever its state was before, so nested use, as in openTestClicked() and openTest(), ends
    // with an enabled grid.
    explicit EnableAgain(QWidget* control) : control_(control) {}
    ~EnableAgain() { control_->setEnabled(true); }
    EnableAgain(const EnableAgain&) = delete;
    EnableAgain& operator=(const EnableAgain&) = delete;

private:
    // Not owned; it must outlive this object.
    QWidget* control_;
};

} // namespace

// Window on a live session. The link and the safety object are made in the initialiser list
// because setUp() builds the engine on the link, and attach() in turn needs that engine. The
// controller is kept as a pointer, so it must outlive the window.
TestWindow::TestWindow(SourceController& controller, QWidget* parent, TestRunState* keptState)
    : QDialog(parent), controller_(&controller), session_(&controller.session()),
      sessionLink_(std::make_unique<SessionTestLink>(controller)),
      safety_(std::make_unique<RunSafety>(controller.session())) {
    setUp(*sessionLink_, keptState, controller.session().clock());
    // The run owns the source while it goes; the history hears of it as before.
    sessionLink_->setNextObserver(history_.get());
    // Takes the place of the history recorder that setUp() installed as the engine's observer. The
    // recorder was made the link's next observer just before, so no run event can fall between the
    // two.
    engine_->setRunObserver(sessionLink_.get());
    safety_->log = [this](const QString& line) { emit session_->diagnostic(line); };
    safety_->attach(*engine_);
}

// Window on a bare link: no session, no guard and no safe state. It goes by the system clock, and
// whenSafe() runs its action at once.
TestWindow::TestWindow(TestLink& link, QWidget* parent, TestRunState* keptState) : QDialog(parent) {
    setUp(link, keptState, systemClock());
}

// The order matters: the engine takes references to the grids and the clock, so controls and clock
// exist before it, and the handlers and resetForm() use the engine, so they come after it.
void TestWindow::setUp(TestLink& link, TestRunState* keptState, const Clock& clock) {
    // The run and its stopwatch go by the session's clock.
    runTimer = named(new RunClock(clock, guarded([this] { runTick(); }), this), "runTimer");
    setupControls();
    setupLayout();
    clock_ = testClockOn(clock);
    TestView& view = *this;
    // With a kept state the engine works on the caller's object, which must then outlive this
    // window; without one it has a state of its own that goes with the engine.
    engine_ = keptState ? std::make_unique<TestEngine>(*stepGrid, *resultGrid, view, link, *clock_,
                                                       *keptState)
                        : std::make_unique<TestEngine>(*stepGrid, *resultGrid, view, link, *clock_);
    history_ = std::make_unique<HistoryRecorder>(historyFileName());
    // A failed history write does not stop the run. The label stays up after the message is
    // dismissed, with the reason as its tooltip, until prepareHistory() hides it at the next Start
    // or Single Step.
    history_->onFailure = [this](const QString& why) {
        historyWarningLabel->setToolTip(why);
        historyWarningLabel->show();
        tezReportError(QStringLiteral("The run history was NOT updated; the test goes on.\n\n") +
                       why);
    };
    engine_->setRunObserver(history_.get());
    connectHandlers();
    // Centres the dialog over the active window. With that window's centre at (800, 500) and this
    // one 885 x 716, whose own centre is (442, 357), the top left corner goes to (358, 143). With
    // no active window the position is left to Qt.
    if (QWidget* main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    tezGuard([this] { resetForm(); });
}

// The link's callbacks capture this window and use the engine, so they are replaced by empty ones
// before the members go. The block editor has no Qt parent and is deleted by hand, while the grid
// it works on still exists: child widgets go later, in the base class destructor.
TestWindow::~TestWindow() {
    if (sessionLink_)
        sessionLink_->watch({}, {});
    delete blockEdit;
}

// Creates the controls as children of the dialog, which deletes them. Their places are given in
// setupLayout() and their handlers in connectHandlers(), so a new control usually needs an entry
// in all three.
void TestWindow::setupControls() {
    setObjectName("testWindow");
    setWindowTitle(CAPTION);
    resize(885, 716);

    tableLabel = named(new QLabel("Test-Table", this), "tableLabel");
    QFont titleFont = tableLabel->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    tableLabel->setFont(titleFont);

    stepGrid = named(new StringGrid(TEST_COL_COUNT, TEST_ROW_COUNT, this), "stepGrid");
    for (std::int32_t col = 0; col < TEST_COL_COUNT; ++col)
        stepGrid->setColumnWidth(col, COLUMN_WIDTHS[col]);
    stepGrid->verticalHeader()->setDefaultSectionSize(24);

    stepCaptionLabel = named(new QLabel("Test Step:", this), "stepCaptionLabel");
    stepNumberLabel = named(new QLabel("1", this), "stepNumberLabel");
    upperLimitLabel = named(new QLabel("Upper Limit", this), "upperLimitLabel");
    upperLimitEdit = named(new QLineEdit(this), "upperLimitEdit");
    resultLabel = named(new QLabel("Result:", this), "resultLabel");
    resultEdit = named(new QLineEdit(this), "resultEdit");
    lowerLimitLabel = named(new QLabel("Lower Limit", this), "lowerLimitLabel");
    lowerLimitEdit = named(new QLineEdit(this), "lowerLimitEdit");
    commentLabel = named(new QLabel("Comment:", this), "commentLabel");
    commentEdit = named(new QLineEdit(this), "commentEdit");
    // Empty until the first result: the designer's placeholder is no result.
    resultEchoLabel = named(new QLabel(this), "resultEchoLabel");
    QFont bigFont = resultEchoLabel->font();
    bigFont.setPointSize(20);
    bigFont.setBold(true);
    resultEchoLabel->setFont(bigFont);

    startButton = named(new QPushButton("Start", this), "startButton");
    pauseButton = named(new QPushButton("Pause", this), "pauseButton");
    continueButton = named(new QPushButton("Continue", this), "continueButton");
    singleStepButton = named(new QPushButton("Single Step", this), "singleStepButton");
    repeatStepButton = named(new QPushButton("Repeat Step", this), "repeatStepButton");
    // Stays hidden until the engine asks for it through setRepeatStepVisible().
    repeatStepButton->hide();
    setTextColour(startButton, readableGreen(palette()));
    setTextColour(singleStepButton, readableGreen(palette()));
    startAtStep1Check = named(new QCheckBox("Start at Step 1", this), "startAtStep1Check");
    startAtStep1Check->setChecked(true);
    stopAtErrorCheck = named(new QCheckBox("Stop at Error", this), "stopAtErrorCheck");

    reportLabel = named(new QLabel("Test-Report", this), "reportLabel");
    reportLabel->setFont(titleFont);
    reporterLabel = named(new QLabel("Reporter:", this), "reporterLabel");
    unitLabel = named(new QLabel("Unit:", this), "unitLabel");
    serialLabel = named(new QLabel("Serial #:", this), "serialLabel");
    dateLabel = named(new QLabel("Date:", this), "dateLabel");
    reporterEdit = named(new QLineEdit("Korvan-Zedededuro", this), "reporterEdit");
    unitEdit = named(new QLineEdit("TEZ Power Source", this), "unitEdit");
    serialEdit = named(new QLineEdit("0000000000", this), "serialEdit");
    dateEdit = named(new QLineEdit(this), "dateEdit");

    resultGrid = named(new ResultGrid(RESULT_COL_COUNT, 1, this), "resultGrid");
    autoSaveCheck = named(new QCheckBox("Auto Save", this), "autoSaveCheck");
    historyWarningLabel = named(new QLabel("History NOT updated", this), "historyWarningLabel");
    historyWarningLabel->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    historyWarningLabel->setWordWrap(true);
    historyWarningLabel->hide();

    openTestButton = named(new QPushButton("Open Test", this), "openTestButton");
    saveTestButton = named(new QPushButton("Save Test", this), "saveTestButton");
    openReportButton = named(new QPushButton("Open Report", this), "openReportButton");
    saveReportButton = named(new QPushButton("Save Report", this), "saveReportButton");
    exportCsvButton = named(new QPushButton("Export CSV", this), "exportCsvButton");
    exportTextButton = named(new QPushButton("Export Text", this), "exportTextButton");
    printReportButton = named(new QPushButton("Print Report", this), "printReportButton");
    closeButton = named(new QPushButton("Close", this), "closeButton");
    // In a dialog, Enter in a line edit would press an auto-default button, which could start a
    // run while a limit or serial number is typed. The loop finds the buttons that exist by now,
    // so a button created further down would miss it.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // The question done() puts for unsaved work; held as a member, so it can be replaced without
    // touching done().
    askToSaveChanges = askInMessageBox(this, CAPTION);

    popupMenu = named(new QMenu(this), "popupMenu");
    deleteRowsAction = named(popupMenu->addAction("Delete"), "deleteRowsAction");
    copyRowsAction = named(popupMenu->addAction("Copy"), "copyRowsAction");
    moveRowsAction = named(popupMenu->addAction("Move"), "moveRowsAction");
    stepGrid->popupMenu = popupMenu;
    blockEdit = new GridBlockEdit(*stepGrid, anchors_, testBlockRules());
}

// The inner layouts are created without a parent and get one when they are added to an outer
// layout, ending with the one installed on the dialog.
void TestWindow::setupLayout() {
    auto* step = new QGridLayout;
    step->addWidget(stepCaptionLabel, 0, 0);
    step->addWidget(stepNumberLabel, 0, 1);
    step->addWidget(upperLimitLabel, 1, 0);
    step->addWidget(upperLimitEdit, 1, 1);
    step->addWidget(resultLabel, 2, 0);
    step->addWidget(resultEdit, 2, 1);
    step->addWidget(lowerLimitLabel, 3, 0);
    step->addWidget(lowerLimitEdit, 3, 1);
    step->addWidget(commentLabel, 4, 0);
    step->addWidget(commentEdit, 4, 1);
    step->addWidget(resultEchoLabel, 5, 0, 1, 2);
    // Room for a whole result or limit ("-12345.678") and a short comment,
    // however the window is sized.
    const int number = fontMetrics().horizontalAdvance(QStringLiteral("-12345.678")) + 12;
    for (QLineEdit* e : {upperLimitEdit, resultEdit, lowerLimitEdit})
        e->setMinimumWidth(number);
    commentEdit->setMinimumWidth(2 * number);

    auto* run = new QVBoxLayout;
    for (QWidget* control : std::initializer_list<QWidget*>{
             startButton, pauseButton, continueButton, singleStepButton, repeatStepButton})
        run->addWidget(control);
    run->addWidget(startAtStep1Check);
    run->addWidget(stopAtErrorCheck);
    run->addStretch(1);

    auto* header = new QGridLayout;
    header->addWidget(reportLabel, 0, 0, 1, 2);
    header->addWidget(reporterLabel, 1, 0);
    header->addWidget(reporterEdit, 1, 1);
    header->addWidget(unitLabel, 2, 0);
    header->addWidget(unitEdit, 2, 1);
    header->addWidget(serialLabel, 3, 0);
    header->addWidget(serialEdit, 3, 1);
    header->addWidget(dateLabel, 4, 0);
    header->addWidget(dateEdit, 4, 1);
    header->addWidget(autoSaveCheck, 5, 0, 1, 2);
    header->addWidget(historyWarningLabel, 6, 0, 1, 2);
    // Row 7 lies below the last used row, 6, and takes the spare height, so the header fields stay
    // together at the top.
    header->setRowStretch(7, 1);
    // Wide enough for the defaults and a typical serial number, loaded or not.
    for (QLineEdit* e : {reporterEdit, unitEdit, serialEdit, dateEdit})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("TEZ Power Source")) +
                           12);

    auto* lower = new QHBoxLayout;
    lower->addLayout(step);
    lower->addLayout(run);
    lower->addLayout(header);
    // The result grid has the one stretch factor in this row, so it takes the width left over when
    // the window grows.
    lower->addWidget(resultGrid, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {openTestButton, saveTestButton, openReportButton, saveReportButton,
                                exportCsvButton, exportTextButton, printReportButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableLabel);
    // Spare height is shared 3 to 2 between the step table and the lower part, as far as minimum
    // sizes allow.
    layout->addWidget(stepGrid, 3);
    layout->addLayout(lower, 2);
    layout->addLayout(buttons);
}

// Runs after the engine and the controls exist. The cell handler connected here also fires for
// changes made by the program, which is why code that fills the table clears tableChanged_
// afterwards.
void TestWindow::connectHandlers() {
    const std::pair<QPushButton*, void (TestWindow::*)()> clicks[] = {
        {openTestButton, &TestWindow::openTestClicked},
        {saveTestButton, &TestWindow::saveTestClicked},
        {startButton, &TestWindow::startClicked},
        {closeButton, &TestWindow::closeClicked},
        {pauseButton, &TestWindow::pauseClicked},
        {continueButton, &TestWindow::continueClicked},
        {openReportButton, &TestWindow::openReportClicked},
        {saveReportButton, &TestWindow::saveReportClicked},
        {printReportButton, &TestWindow::printReportClicked},
        {exportTextButton, &TestWindow::exportTextClicked},
        {exportCsvButton, &TestWindow::exportCsvClicked},
        {repeatStepButton, &TestWindow::repeatStepClicked},
        {singleStepButton, &TestWindow::singleStepClicked}};
    // The handler is captured under a new name because C++17 does not let a lambda capture a
    // structured binding directly.
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this,
                guarded([this, h = handler] { (this->*h)(); }));
    connect(deleteRowsAction, &QAction::triggered, this,
            guarded([this] { deleteRowsTriggered(); }));
    connect(copyRowsAction, &QAction::triggered, this, guarded([this] { copyRowsTriggered(); }));
    connect(moveRowsAction, &QAction::triggered, this, guarded([this] { moveRowsTriggered(); }));
    // The large label follows the result field by signal, so showResult() sets both with one call,
    // and text typed into the field shows there too.
    connect(resultEdit, &QLineEdit::textChanged, resultEchoLabel, &QLabel::setText);
    // Each new result comes into view as it is written.
    connect(resultGrid->model(), &QAbstractItemModel::rowsInserted, resultGrid,
            [this] { resultGrid->scrollToBottom(); });
    connect(stepGrid, &QTableWidget::cellClicked, this, guarded([this] { gridClicked(); }));
    // Qt counts rows without the title row and the grid's own methods count it as row 0, so the
    // item in Qt row 4 is cleaned as grid row 5.
    connect(stepGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        tableChanged_ = true;
        tezGuard([this, item] { cleanCell(item->column(), item->row() + 1); });
    });

    stepGrid->onMouseDown = [this](const QMouseEvent& e) { gridMouseDown(e); };
    stepGrid->onMouseMove = [this](const QMouseEvent& e) { gridMouseMove(e); };
    stepGrid->onMouseUp = [this](const QMouseEvent& e) { gridMouseUp(e); };
    stepGrid->onMouseWheelDown = [this] { gridWheelDown(); };
    stepGrid->onMouseWheelUp = [this] { gridWheelUp(); };
}

// Puts the window into its starting state. The tables are filled first, then the connection is
// opened and the engine reset, and the link's callbacks are set last, so no incoming line reaches
// the engine before its reset.
void TestWindow::resetForm() {
    dateEdit->setText(engine_->reportDate);
    // The block anchors start at cell (1, 1), since row 0 holds the titles.
    anchors_.FROM_COL = anchors_.FROM_ROW = 1;
    anchors_.TO_COL = anchors_.TO_ROW = 1;
    anchors_.C1_FROM_COL = anchors_.C1_FROM_ROW = 1;
    fillTestDefaults(*stepGrid);
    writeResultTitles(*resultGrid);
    // Titles and time cells show whole; the results show every column, the
    // comment taking what room is left.
    stepGrid->widenColumnsForTitles();
    stepGrid->widenColumnFor(1, QStringLiteral("00.00.00.000"));
    resultGrid->widenColumnsForTitles();
    resultGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    resultGrid->setMinimumWidth(resultGrid->widthForAllColumns());
    // The disconnect before the window opened returned the source to its
    // front panel (GPIB: to local).
    if (session_)
        session_->command().open();
    engine_->resetRunState();
    // Filling in the defaults above raised itemChanged and set this flag. Left set, it would make
    // done() ask to save a table nobody has edited.
    tableChanged_ = false;
    anchors_.DO_SELECT = true;
    // Three events come in from the link: a line goes to the engine as a stray one, a lost
    // connection stops the run with a message, and the third stops the run with its reason and no
    // message from here.
    if (sessionLink_)
        sessionLink_->watch([this](const QByteArray& line) { engine_->strayArrived(line); },
                            [this](const QString& reason) { connectionLost(reason); },
                            [this](const QString& reason) { engine_->stopRun(reason); });
}

// Last work on the session before the window goes. The safe state is sent while the connection is
// open and the guard still armed; then the guard is let go, the callbacks are removed and the
// connection is released. Releasing earlier would leave the safe state without a link. Callers set
// closed first, so this runs once.
void TestWindow::windowClosed() {
    if (!session_)
        return;
    // A run left running ends with the window.
    if (!engine_->ended() && engine_->state().currentStep > 0 && timerEnabled()) {
        // Pausing first keeps the clock from sending a further step between or after the safe
        // state commands. The safe state goes out if the station asks for it on a stop, and its
        // outcome is added to the results.
        engine_->pause();
        if (session_->station.safeStateOnStop)
            engine_->addSafeStateRow(safety_->send());
    }
    safety_->disarmGuard();
    sessionLink_->watch({}, {});
    session_->command().release();
}

void TestWindow::keyPressEvent(QKeyEvent* event) {
    // Escape would end the window and lose table and results; Close and the
    // title bar end it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The step number is read before the run is stopped, so the message names the step that was
// current when the connection went, whatever stopRun() does to the position.
void TestWindow::connectionLost(const QString& reason) {
    const std::int32_t step = engine_->state().currentStep;
    engine_->stopRun(reason);
    // The message appears when the engine holds this very reason after the call. If it holds
    // another one, the loss is not reported here.
    if (engine_->stopReason() == reason)
        tezReportError(QStringLiteral("Connection lost at step %1: %2").arg(step).arg(reason));
}

// Close, the title bar and accept or reject all end here, since QDialog leads them to done().
// Returning without calling QDialog::done() keeps the window open, which is how a refused close
// works.
void TestWindow::done(int result) {
    if (!closed) {
        // Each entry pairs a question with a test of whether it applies and the action that saves.
        // The table comes before the report. The tests are functions, so they read the state at
        // the time they are called, not when the list is built.
        const std::vector<UnsavedWork> work{
            {QStringLiteral("Save the changes to the test table?"),
             [this] { return tableChanged_; }, [this] { tezGuard([this] { saveTestClicked(); }); }},
            {QStringLiteral("Save the results of the test run in a report?"),
             [this] { return engine_->unsavedResults(); },
             [this] { tezGuard([this] { saveReportClicked(); }); }}};
        if (!mayCloseWith(work, askToSaveChanges))
            return;
        // Set before the cleanup, so that a further done() during or after it asks nothing and
        // does not clean up twice.
        closed = true;
        tezGuard([this] { windowClosed(); });
    }
    QDialog::done(result);
}

// Ends the window without asking about unsaved work. The engine is stopped first because
// windowClosed() deals with a run whose clock is going, and would pass over a paused one.
void TestWindow::endBySignal(const QString& reason) {
    if (!closed) {
        closed = true;
        // A paused run may have left the output on: it counts as in progress.
        tezGuard([this, &reason] { engine_->stopRun(reason); });
        tezGuard([this] { windowClosed(); });
    }
    QDialog::done(QDialog::Rejected);
}

void TestWindow::answerArrived(const QByteArray& line) {
    engine_->answerArrived(line);
}

// One beat of the run clock. Whether the tick throws or the run ends normally in it, runEnded()
// lets the guard go; the exception is then passed on to the guarded wrapper given to the clock in
// setUp().
void TestWindow::runTick() {
    try {
        engine_->tick();
    } catch (...) {
        runEnded();
        throw;
    }
    if (engine_->ended())
        runEnded();
}

void TestWindow::runEnded() {
    if (safety_)
        safety_->disarmGuard();
}

// Gate in front of the actions that make the source run. The action may run at once, later when
// the guard answers, or not at all, so callers put everything that depends on the start inside it
// and assume nothing on return. It is captured by value because this call may be over by the time
// it runs.
void TestWindow::whenSafe(const std::function<void()>& action) {
    if (!safety_) {
        action();
        return;
    }
    // Checks the table as it stands now, so steps edited since the last start or during a pause
    // are checked again. One refusal is enough to keep the action from running, and the message
    // lists them all.
    const QStringList refusals = safety_->stepRefusals(*stepGrid);
    if (!refusals.isEmpty()) {
        tezReportError(QStringLiteral("The test does not start; the station's limits refuse:\n") +
                       refusals.join(QLatin1Char('\n')));
        return;
    }
    // Without an open connection no guard is armed and the action runs at once, but the station's
    // limits have been checked all the same.
    if (!session_->command().isOpen()) {
        action();
        return;
    }
    // The run starts once its guard has answered, never before.
    safety_->armGuard(
        QString(), [action] { tezGuard(action); },
        [](const QString& why) {
            tezReportError(QStringLiteral("The test does not start: the guard process cannot be "
                                          "started: %1 (a station file with [SafeState] "
                                          "Guard=false runs without it)")
                               .arg(why));
        });
}

// Returns an empty string when the dialog is cancelled, which callers take as nothing to do. The
// suffix is added to a name typed without one: "run1" with "rpt" becomes "run1.rpt". The proposed
// name is used when saving and ignored when opening.
QString TestWindow::askFileName(const char* dialogName, bool save, const QString& filter,
                                const QString& suffix, const QString& proposed) {
    QFileDialog dialog(this, QString(), QString(), filter);
    dialog.setObjectName(QLatin1String(dialogName));
    dialog.setDefaultSuffix(suffix);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (!proposed.isEmpty())
            dialog.selectFile(proposed);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Copies the edit fields into the run state, the opposite direction to openTest() and
// openReport(), which fill the fields from a file.
void TestWindow::takeHeaderFields() {
    TestRunState& state = engine_->state();
    state.reporterName = reporterEdit->text();
    state.unitName = unitEdit->text();
    state.unitSerial = serialEdit->text();
}

void TestWindow::openTestClicked() {
    stepGrid->setEnabled(false);
    EnableAgain enable(stepGrid);
    const QString fileName = askFileName("openTestDialog", false, TEST_FILTER, "tst");
    if (!fileName.isEmpty())
        openTest(fileName);
}

// Loads a test file into the table and the header fields. A name that does not exist returns
// before anything is changed, without a message.
void TestWindow::openTest(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    // No input while loading; enabled again however the load ends.
    stepGrid->setEnabled(false);
    EnableAgain enable(stepGrid);
    setWindowTitle(CAPTION + QLatin1Char(' ') + info.absoluteFilePath());
    const TestFileContent content = readTestFile(fileName, *stepGrid, tezReportError);
    TestRunState& state = engine_->state();
    state.reporterName = content.header.reporter;
    state.unitName = content.header.unit;
    state.unitSerial = content.header.serial;
    reporterEdit->setText(state.reporterName);
    unitEdit->setText(state.unitName);
    serialEdit->setText(state.unitSerial);
    // Loading wrote cells and so set the flag; it is cleared after the read because the table now
    // matches the file.
    tableChanged_ = false;
    // Kept as an absolute path; prepareHistory() hands it to the recorder at the next start.
    testFile_ = info.absoluteFilePath();
    // The old run position belonged to the table that was just replaced.
    engine_->rewind();
    // Lines beyond the table's end are dropped but reported. The title row is not counted as a
    // place for steps: a grid of 211 rows is reported as 210.
    if (content.leftOut > 0)
        tezReportError(QStringLiteral("The file holds %1 more step lines than the table's %2 "
                                      "rows; they were not loaded.")
                           .arg(content.leftOut)
                           .arg(stepGrid->gridRowCount() - 1));
}

void TestWindow::saveTestClicked() {
    const QString fileName = askFileName("saveTestDialog", true, TEST_FILTER, "tst");
    if (!fileName.isEmpty())
        saveTest(fileName);
}

void TestWindow::saveTest(const QString& fileName) {
    setWindowTitle(CAPTION + QLatin1Char(' ') + QFileInfo(fileName).absoluteFilePath());
    takeHeaderFields();
    const TestRunState& state = engine_->state();
    writeTestFile(fileName, TestHeader{state.reporterName, state.unitName, state.unitSerial},
                  *stepGrid);
    // Reached after the write has returned. If writing throws, the table still counts as changed
    // and the previous file name is kept for the history.
    tableChanged_ = false;
    testFile_ = QFileInfo(fileName).absoluteFilePath();
}

// Gives the recorder the facts about the coming run, so it has to be called before the engine
// starts. Without a session the station is empty and the file chosen in setUp() stays; without a
// controller the identification is empty.
void TestWindow::prepareHistory() {
    if (session_)
        history_->setPlace(historyPlace(session_->station));
    history_->testFile = testFile_;
    // The panel disconnected before this window opened: the run is made on
    // the source it last identified.
    history_->identification =
        controller_ ? controller_->model().lastIdentity().identification : QString();
    history_->station = session_ ? stationName(session_->station) : QString();
    historyWarningLabel->hide();
}

// The print style and the history are prepared inside the action, so a refused start leaves those
// of the previous run untouched.
void TestWindow::startClicked() {
    whenSafe([this] {
        reportBold_ = true;
        prepareHistory();
        engine_->start();
    });
}

void TestWindow::closeClicked() {
    close();
}

void TestWindow::pauseClicked() {
    // Read before pausing, because pausing may change what timerEnabled() answers. A Pause pressed
    // with no run going must not send the safe state.
    const bool running = timerEnabled() && !engine_->ended();
    engine_->pause();
    // The window's Stop makes the source safe only where the station asks.
    if (running && session_ && session_->station.safeStateOnStop)
        engine_->addSafeStateRow(safety_->send());
}

void TestWindow::continueClicked() {
    // A Stop that sent the safe state let the guard go; the run goes on
    // only with the guard back and the steps checked again.
    if (!engine_->state().paused) {
        // Nothing is paused here, so the engine gets the call directly, without a new check or
        // guard.
        engine_->continueRun();
        return;
    }
    whenSafe([this] { engine_->continueRun(); });
}

// Checked and guarded like a start, but the history facts and the print style are left as the last
// Start or Single Step set them.
void TestWindow::repeatStepClicked() {
    whenSafe([this] { engine_->repeatStep(); });
}

void TestWindow::singleStepClicked() {
    whenSafe([this] {
        reportBold_ = true;
        prepareHistory();
        engine_->singleStep();
    });
}

void TestWindow::openReportClicked() {
    const QString fileName = askFileName("openReportDialog", false, REPORT_FILTER, "rpt");
    if (!fileName.isEmpty())
        openReport(fileName);
}

// Replaces the results on screen by those of a file, along with the header fields. A name that
// does not exist changes nothing.
void TestWindow::openReport(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return;
    const ReportHeader header = readReportFile(fileName, *resultGrid);
    TestRunState& state = engine_->state();
    state.reporterName = header.reporter;
    state.unitName = header.unit;
    state.unitSerial = header.serial;
    reporterEdit->setText(state.reporterName);
    unitEdit->setText(state.unitName);
    serialEdit->setText(state.unitSerial);
    dateEdit->setText(header.date);
    // The results shown now come from a file, so done() need not ask to save them, and the
    // recorder drops its run because they are no longer that run's results.
    engine_->resultsSaved();
    history_->forgetRun();
    reportBold_ = true;
}

// The proposed name is built from the unit and serial number in the run state, not from what the
// edit fields hold at this moment.
void TestWindow::saveReportClicked() {
    const TestRunState& state = engine_->state();
    const QString fileName = askFileName("saveReportDialog", true, REPORT_FILTER, "rpt",
                                         reportBaseName(state.unitName, state.unitSerial));
    if (!fileName.isEmpty())
        saveReport(fileName);
}

void TestWindow::saveReport(const QString& fileName) {
    engine_->saveReport(fileName);
}

void TestWindow::exportTextClicked() {
    const QString fileName = askFileName("exportTextDialog", true, TEXT_FILTER, "txt");
    if (!fileName.isEmpty())
        exportText(fileName);
}

// The engine is not told that anything was saved, so unsaved results still raise the question on
// closing after a text or CSV export.
void TestWindow::exportText(const QString& fileName) {
    writeReportText(fileName, engine_->reportHeader(), *resultGrid);
}

void TestWindow::exportCsvClicked() {
    const QString fileName = askFileName("exportCsvDialog", true, CSV_FILTER, "csv");
    if (!fileName.isEmpty())
        exportCsv(fileName);
}

// Takes the result table alone; unlike the text export it is given no report header.
void TestWindow::exportCsv(const QString& fileName) {
    writeReportCsv(fileName, *resultGrid);
}

void TestWindow::printReportClicked() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("printDialog");
    if (dialog.exec() == QDialog::Accepted)
        printReport(printer);
}

// Accepts any paged paint device, so the same code can draw to a printer or a PDF writer. The line
// height comes from the window's font.
void TestWindow::printReport(QPagedPaintDevice& printer) {
    printReportLines(printer, reportPrintLines(engine_->reportHeader(), *resultGrid),
                     reportLineHeight(font()), reportBold_);
}

void TestWindow::gridClicked() {
    engine_->selectRow(stepGrid->gridRow());
}

// Selects the pressed row in the engine before the block editor sees the event. With any other
// button the cell of the last left press stays in force.
void TestWindow::gridMouseDown(const QMouseEvent& event) {
    if (onlyButton(event, Qt::LeftButton))
        stepGrid->mouseToCell(event.position().toPoint(), pressedCol_, pressedRow_);
    // Keeps the row on a step: 0, the title row, becomes 1, and in a grid of 211 rows anything
    // above 210 becomes 210. The inner max keeps the upper bound at 1 or more, since std::clamp is
    // undefined when its bounds are reversed.
    pressedRow_ = std::clamp(pressedRow_, 1, std::max(stepGrid->gridRowCount() - 1, 1));
    engine_->selectRow(pressedRow_);
    blockEdit->mouseDown(event);
}

void TestWindow::gridMouseMove(const QMouseEvent& event) {
    blockEdit->mouseMove(event);
}

void TestWindow::gridMouseUp(const QMouseEvent& event) {
    blockEdit->mouseUp(event);
}

// Both wheel directions do the same, as the block editor is told that the wheel moved and not
// which way.
void TestWindow::gridWheelDown() {
    blockEdit->mouseWheel();
}

void TestWindow::gridWheelUp() {
    blockEdit->mouseWheel();
}

void TestWindow::deleteRowsTriggered() {
    blockEdit->deleteClick();
}

void TestWindow::copyRowsTriggered() {
    blockEdit->copyClick();
}

void TestWindow::moveRowsTriggered() {
    blockEdit->moveClick();
}

// Expects a grid row, counted with the title row as 0. The cell is written back when cleaning
// changed it; that write raises itemChanged and leads here again, and the chain ends once cleaning
// finds nothing left to change.
void TestWindow::cleanCell(std::int32_t col, std::int32_t row) {
    const QString text = stepGrid->cells(col, row);
    const QString clean = cleanStepCell(text);
    if (clean != text)
        stepGrid->setCells(col, row, clean);
}

bool TestWindow::timerEnabled() const {
    return runTimer->isActive();
}

// The engine starts and stops its own ticking through this view method, and timerEnabled() reads
// the same clock.
void TestWindow::setTimerEnabled(bool on) {
    if (on)
        runTimer->start();
    else
        runTimer->stop();
}

bool TestWindow::startAtStep1() const {
    return startAtStep1Check->isChecked();
}

bool TestWindow::stopAtError() const {
    return stopAtErrorCheck->isChecked();
}

bool TestWindow::autoSave() const {
    return autoSaveCheck->isChecked();
}

// Reads the fields as they are now, without storing them in the run state as takeHeaderFields()
// does.
TestHeader TestWindow::headerFields() const {
    return TestHeader{reporterEdit->text(), unitEdit->text(), serialEdit->text()};
}

void TestWindow::setSerialField(const QString& serial) {
    serialEdit->setText(serial);
}

void TestWindow::showDate(const QString& date) {
    dateEdit->setText(date);
}

void TestWindow::setRepeatStepVisible(bool visible) {
    repeatStepButton->setVisible(visible);
}

void TestWindow::showResult(const QString& text) {
    resultEdit->setText(text);
}

// The normal colour is taken from the dialog's palette, not from the field's own, which may still
// hold the red of an earlier failure.
void TestWindow::setResultFailed(bool failed) {
    setTextColour(resultEdit, failed ? QColor(Qt::red) : palette().color(QPalette::Text));
}

// Text that is not a number is shown in the label and marks no row. A number is used as a grid row
// when it lies between 1 and the last step row.
void TestWindow::showStepNumber(const QString& nr) {
    stepNumberLabel->setText(nr);
    // The running step's row is marked and kept in view.
    bool isNumber = false;
    const std::int32_t row = nr.trimmed().toInt(&isNumber);
    if (isNumber && row >= 1 && row < stepGrid->gridRowCount()) {
        // Marks the row from column 1 to the last one. The model has no title row, so grid row 12
        // is scrolled to as model row 11.
        stepGrid->setGridSelection(1, row, stepGrid->colCount() - 1, row);
        stepGrid->scrollTo(stepGrid->model()->index(row - 1, 1));
    }
}

void TestWindow::showStepInfo(const QString& comment, const QString& lower, const QString& upper) {
    commentEdit->setText(comment);
    lowerLimitEdit->setText(lower);
    upperLimitEdit->setText(upper);
}

// repaint() draws at once, where update() would wait for the event loop, so a result is visible
// even if the engine goes on working in the same tick. The label already has the new text, as the
// field's signal set it directly.
void TestWindow::repaintNow() {
    resultEdit->repaint();
    resultEchoLabel->repaint();
}

void TestWindow::wakeAfter(std::int32_t ms) {
    runTimer->wakeAfter(ms);
}

std::int32_t TestWindow::msToNextTick() const {
    return runTimer->msToNextTick();
}

void TestWindow::showError(const QString& message) {
    tezReportError(message);
}

// Asks the user for the value, with the proposed one to start from; this is the windowed
// counterpart to runs that take the proposed value unasked.
QString TestWindow::askValue(const QString& proposed, const QString& prompt) {
    return askForValue(proposed, prompt);
}
