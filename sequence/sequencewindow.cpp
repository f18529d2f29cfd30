/*
 * Builds the sequence dialog and runs its file work, block edits and timed download. Button
 * clicks, menu actions and timer ticks arrive through guarded handlers, and the grid's mouse and
 * key hooks are passed on to the window's own methods. A download starts in transferClicked; each
 * rowTick then starts the command clock for one row, and commandTick sends that row's commands,
 * the two sharing row and rowStep. Button and download commands leave through sender, and a
 * failure ends both clocks in stopTransfer. tableChanged_ follows the grid's edits and decides in
 * done whether closing asks first.
 */
#include "sequencewindow.h"

#include "closequestion.h"
#include "gridblockedit.h"
#include "guard.h"
#include "link.h"
#include "seqdownload.h"
#include "seqfile.h"
#include "seqlimits.h"
#include "session.h"
#include "sourcecontroller.h"
#include "stringgrid.h"
#include "textfile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Also the start of the window title, to which openFile and saveFile append a space and the file's
// absolute path.
const QString CAPTION = QStringLiteral("Sequenz");
const QString SEQ_FILTER = QStringLiteral("Sequenz Files (*.seq);;All Files (*.*)");
const QString CSV_FILTER = QStringLiteral("Sequenz Files (*.csv);;All Files (*.*)");

// Returns the control with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class T> T* named(T* control, const char* name) {
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace

// The controller and the anchors are held by reference and must outlive the window. setupControls
// has to come first, because resetForm fills the grid it creates.
SequenceWindow::SequenceWindow(SourceController& controller, BlockAnchors& anchors, QWidget* parent)
    : QDialog(parent), controller_(controller), session_(controller.session()), anchors_(anchors) {
    setupControls();
    tezGuard([this] { resetForm(); });
}

// blockEdit has no parent to free it. The widgets are children of the window and are deleted by Qt
// after this body, so the grid blockEdit was given still exists here.
SequenceWindow::~SequenceWindow() {
    delete blockEdit;
}

void SequenceWindow::setupControls() {
    setObjectName("sequenceWindow");
    setWindowTitle(CAPTION);
    resize(552, 504);
    // Through the controller's queue, in order; a command the link cannot
    // take or refuses raises, and one that waited and then failed stops the
    // transfer the same way.
    sender = [this](const QByteArray& command) {
        controller_.sendCommand(command, QStringLiteral("sequence"), this,
                                [this](const CommandResult& result) {
                                    // The late failure path: sendTransferCommand catches only what
                                    // is raised during the call, so a command that fails after
                                    // waiting in the queue has to stop the clocks from here.
                                    if (result.sent())
                                        return;
                                    stopTransfer();
                                    showTransferStatus("Transfer failed: " + result.reason);
                                });
    };

    titleLabel = named(new QLabel("Sequenz-Table", this), "titleLabel");
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);

    grid = named(new StringGrid(SEQ_COL_COUNT, SEQ_ROW_COUNT, this), "grid");
    grid->horizontalHeader()->setDefaultSectionSize(75);
    grid->verticalHeader()->setDefaultSectionSize(24);
    // Column 2 is the "Command" cell. Its code is nevertheless the last of a row's five commands,
    // after time, frequency and the two values.
    grid->setPickList(2, sequencePickList());

    openButton = named(new QPushButton("Open File", this), "openButton");
    saveButton = named(new QPushButton("Save File", this), "saveButton");
    exportCsvButton = named(new QPushButton("Export CSV", this), "exportCsvButton");
    closeButton = named(new QPushButton("Close", this), "closeButton");
    transferButton = named(new QPushButton("Transfer SEQ", this), "transferButton");
    goButton = named(new QPushButton("Go SEQ", this), "goButton");
    stopButton = named(new QPushButton("Stop SEQ", this), "stopButton");
    loadButton = named(new QPushButton("Load SEQ", this), "loadButton");
    storeButton = named(new QPushButton("Store SEQ", this), "storeButton");
    countLabel = named(new QLabel("Count:", this), "countLabel");
    countEdit = named(new QLineEdit("1", this), "countEdit");
    sequenceNumberLabel = named(new QLabel("SEQ Nr.:", this), "sequenceNumberLabel");
    sequenceNumberEdit = named(new QLineEdit("0", this), "sequenceNumberEdit");
    transferStatusLabel = named(new QLabel(this), "transferStatusLabel");
    // Push buttons in a QDialog are auto-default, so Enter in one of the edit fields would
    // otherwise click a button.
    for (QPushButton* button : {openButton, saveButton, exportCsvButton, closeButton,
                                transferButton, goButton, stopButton, loadButton, storeButton})
        button->setAutoDefault(false);

    rowTimer = named(new QTimer(this), "rowTimer");
    // Must stay longer than a row's commands take: five at 60 ms need about 300 ms, which leaves
    // some 300 ms before the next row tick starts the step count again.
    rowTimer->setInterval(600);
    commandTimer = named(new QTimer(this), "commandTimer");
    commandTimer->setInterval(60);
    // Qt's default coarse timer may be off by about 5 percent of the interval; the precise type
    // keeps to milliseconds.
    commandTimer->setTimerType(Qt::PreciseTimer);

    popupMenu = named(new QMenu(this), "popupMenu");
    deleteRowsAction = named(popupMenu->addAction("Delete"), "deleteRowsAction");
    copyRowsAction = named(popupMenu->addAction("Copy"), "copyRowsAction");
    moveRowsAction = named(popupMenu->addAction("Move"), "moveRowsAction");
    grid->popupMenu = popupMenu;

    auto* side = new QGridLayout;
    side->addWidget(transferButton, 0, 0, 1, 2);
    side->addWidget(countLabel, 1, 0);
    side->addWidget(countEdit, 1, 1);
    side->addWidget(goButton, 2, 0, 1, 2);
    side->addWidget(stopButton, 3, 0, 1, 2);
    side->addWidget(sequenceNumberLabel, 4, 0);
    side->addWidget(sequenceNumberEdit, 4, 1);
    side->addWidget(loadButton, 5, 0, 1, 2);
    side->addWidget(storeButton, 6, 0, 1, 2);
    // The empty row 7 takes the spare height and keeps the controls together at the top.
    side->setRowStretch(7, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(grid, 1);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* button : {openButton, saveButton, exportCsvButton})
        bottom->addWidget(button);
    // The stretch gives long failure texts their room and keeps Close at the right edge.
    bottom->addWidget(transferStatusLabel, 1);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    const std::pair<QPushButton*, void (SequenceWindow::*)()> clicks[] = {
        {openButton, &SequenceWindow::openClicked},
        {saveButton, &SequenceWindow::saveClicked},
        {transferButton, &SequenceWindow::transferClicked},
        {closeButton, &SequenceWindow::closeClicked},
        {goButton, &SequenceWindow::goClicked},
        {stopButton, &SequenceWindow::stopClicked},
        {loadButton, &SequenceWindow::loadClicked},
        {storeButton, &SequenceWindow::storeClicked},
        {exportCsvButton, &SequenceWindow::exportCsvClicked}};
    // The init capture copies the member pointer into the lambda; the loop variable is gone by the
    // time a button is clicked.
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this,
                guarded([this, h = handler] { (this->*h)(); }));
    connect(rowTimer, &QTimer::timeout, this, guarded([this] { rowTick(); }));
    connect(commandTimer, &QTimer::timeout, this, guarded([this] { commandTick(); }));
    connect(deleteRowsAction, &QAction::triggered, this,
            guarded([this] { deleteRowsTriggered(); }));
    connect(copyRowsAction, &QAction::triggered, this, guarded([this] { copyRowsTriggered(); }));
    connect(moveRowsAction, &QAction::triggered, this, guarded([this] { moveRowsTriggered(); }));

    askToSaveChanges = askInMessageBox(this, CAPTION);
    // Fires for changes made by code as well as by hand, so filling or loading the table sets the
    // flag too. That is why resetForm and openFile clear it after their work.
    connect(grid, &QTableWidget::itemChanged, this, [this] { tableChanged_ = true; });

    blockEdit = new GridBlockEdit(*grid, anchors_, sequenceBlockRules());
    grid->onMouseDown = [this](const QMouseEvent& e) { gridMouseDown(e); };
    grid->onMouseMove = [this](const QMouseEvent& e) { gridMouseMove(e); };
    grid->onMouseUp = [this](const QMouseEvent& e) { gridMouseUp(e); };
    grid->onMouseWheelDown = [this] { gridWheelDown(); };
    grid->onMouseWheelUp = [this] { gridWheelUp(); };
    grid->onKeyPress = [this](QChar& key) { gridKeyPress(key); };
}

void SequenceWindow::resetForm() {
    fillSequenceDefaults(*grid);
    // Titles and the time cell show whole, and so do all columns.
    grid->widenColumnsForTitles();
    grid->widenColumnFor(1, QStringLiteral("00.00.00.000"));
    grid->setMinimumWidth(grid->widthForAllColumns());
    // fillSequenceDefaults has just set the flag through itemChanged; cleared here, an untouched
    // default table closes without a question.
    tableChanged_ = false;
    anchors_.DO_SELECT = true;
    // Comes last, so that the table is complete and the flag cleared even if opening the link
    // raises.
    session_.command().open();
}

void SequenceWindow::windowClosed() {
    session_.command().release();
}

// Returning before QDialog::done keeps the dialog open. Saving from the question runs saveClicked,
// and when its file dialog is cancelled tableChanged_ stays true, which shows that nothing was
// written.
void SequenceWindow::done(int result) {
    const UnsavedWork table{QStringLiteral("Save the changes to the sequence table?"),
                            [this] { return tableChanged_; },
                            [this] { tezGuard([this] { saveClicked(); }); }};
    if (!mayCloseWith({table}, askToSaveChanges))
        return;
    // The link is released only once closing is settled; a cancelled close keeps it for further
    // commands.
    tezGuard([this] { windowClosed(); });
    QDialog::done(result);
}

// Returns an empty string when the dialog is cancelled, which the three callers take as "do
// nothing".
QString SequenceWindow::askFileName(const char* dialogName, bool save, const QString& filter) {
    QFileDialog dialog(this, QString(), QString(), filter);
    dialog.setObjectName(QLatin1String(dialogName));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // An existing file is replaced without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        // This mode allows one existing file only, so the first selected name is the whole choice.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void SequenceWindow::openClicked() {
    const QString fileName = askFileName("openDialog", false, SEQ_FILTER);
    if (!fileName.isEmpty())
        openFile(fileName);
}

void SequenceWindow::saveClicked() {
    const QString fileName = askFileName("saveDialog", true, SEQ_FILTER);
    if (!fileName.isEmpty())
        saveFile(fileName);
}

void SequenceWindow::exportCsvClicked() {
    const QString fileName = askFileName("exportCsvDialog", true, CSV_FILTER);
    if (!fileName.isEmpty())
        exportCsv(fileName);
}

void SequenceWindow::openFile(const QString& fileName) {
    const QFileInfo info(fileName);
    // A missing file leaves title, table and flag as they were.
    if (!info.exists())
        return;
    setWindowTitle(CAPTION + QLatin1Char(' ') + info.absoluteFilePath());
    readSequenceFile(fileName, *grid, tezReportError);
    // Not reached when reading raises: rows loaded up to then stay in the grid, and the changes
    // they made still count as unsaved.
    tableChanged_ = false;
}

void SequenceWindow::saveFile(const QString& fileName) {
    // The title and the write both use the completed name: "ramp" becomes "ramp.seq" in either.
    const QString target = withDefaultSuffix(fileName, QStringLiteral("seq"));
    setWindowTitle(CAPTION + QLatin1Char(' ') + QFileInfo(target).absoluteFilePath());
    writeSequenceFile(target, *grid);
    // Cleared only after the write has returned, so a failed save still leads to the question on
    // closing.
    tableChanged_ = false;
}

// Leaves title and tableChanged_ alone: only a ".seq" file counts as saving the table.
void SequenceWindow::exportCsv(const QString& fileName) {
    exportSequenceCsv(withDefaultSuffix(fileName, QStringLiteral("csv")), *grid);
}

void SequenceWindow::keyPressEvent(QKeyEvent* event) {
    // Escape would end the window and lose the table; Close and the title
    // bar end it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// close() ends in done through QDialog's close event, so unsaved changes are asked about here too.
void SequenceWindow::closeClicked() {
    close();
}

void SequenceWindow::transferClicked() {
    // A step beyond the station's limits stops the transfer before its
    // first command: a half-downloaded sequence is not the operator's.
    if (const QString refusal = sequenceLimitRefusal(*grid, session_.gate()); !refusal.isEmpty()) {
        tezReportError(refusal);
        return;
    }
    // From 0 the first row tick moves to row 1. The first command therefore leaves about 660 ms
    // after the click: 600 ms for the row clock, then 60 ms for the command clock.
    row = 0;
    rowTimer->start();
    // A second click during the download would set row back to 0 in mid-sequence. The button
    // returns in rowTick after the count, or in stopTransfer.
    transferButton->setEnabled(false);
}

// The count goes out as typed: "3" gives "SEQ:GO,3" and the line end. An exception raised by the
// send goes to the click's guard and does not pass through sendTransferCommand.
void SequenceWindow::goClicked() {
    sender(sequenceCommand("SEQ:GO,", countEdit->text()));
}

void SequenceWindow::stopClicked() {
    // A link that reads nothing back is the source's serial line.
    sender(sequenceStopCommand(!session_.command().readsBack()));
}

void SequenceWindow::loadClicked() {
    sender(sequenceCommand("SEQ:LOAD,", sequenceNumberEdit->text()));
}

void SequenceWindow::storeClicked() {
    sender(sequenceCommand("SEQ:STORE,", sequenceNumberEdit->text()));
}

// sequenceRowTick advances row and decides what follows; this method only acts on the answer.
void SequenceWindow::rowTick() {
    switch (sequenceRowTick(row, rowStep)) {
    case RowTickAction::StartRow:
        if (row == 1)
            transferRows = sequenceRowsToSend(*grid);
        // transferRows serves the status text alone and is counted once, at row 1. With the first
        // "END" in row 3 the label reads "Sending row 1 of 3"; the end of the download comes from
        // the ticks.
        showTransferStatus(QStringLiteral("Sending row %1 of %2").arg(row).arg(transferRows));
        commandTimer->start();
        break;
    case RowTickAction::SendCount:
        // Stopped before the send, which may raise. In that case the lines below are skipped,
        // stopTransfer has already enabled the button, and the label keeps the failure text.
        rowTimer->stop();
        sendTransferCommand(sequenceCommand("SEQ:CNT,", countEdit->text()));
        transferButton->setEnabled(true);
        showTransferStatus(QStringLiteral("Transfer done: %1 %2 and the count sent")
                               .arg(transferRows)
                               .arg(transferRows == 1 ? "row" : "rows"));
        break;
    case RowTickAction::None:
        break;
    }
}

// Advances rowStep through the reference. At "END" the tick also changes row, so that the next row
// tick goes on to the count instead of another row.
void SequenceWindow::commandTick() {
    const CommandTick tick = sequenceCommandTick(row, rowStep, *grid);
    if (!tick.command.isEmpty())
        sendTransferCommand(tick.command);
    // Stops this clock only; the row clock runs on and starts it again for the next row.
    if (tick.rowDone)
        commandTimer->stop();
}

// Wraps sender for the download's own commands. A row of 51 means every step row is behind it, so
// a failure is then placed "at the count" and not at a row.
void SequenceWindow::sendTransferCommand(const QByteArray& command) {
    // A failed send ends the download: left running, every later tick would
    // fail the same way and stack up one error box after another.
    const QString where =
        row < SEQ_ROW_COUNT ? QStringLiteral("at row %1").arg(row) : QStringLiteral("at the count");
    try {
        sender(command);
    } catch (const std::exception& e) {
        // Done before the rethrow, because an error box runs its own event loop, in which running
        // timers would keep ticking.
        stopTransfer();
        showTransferStatus("Transfer failed " + where + ": " + QString::fromLocal8Bit(e.what()));
        // Passed on so that the calling tick does not continue, for example to its "Transfer done"
        // text, and the guard around it gets the error.
        throw;
    } catch (...) {
        // An exception not derived from std::exception carries no text to show, so the label gives
        // the place only.
        stopTransfer();
        showTransferStatus("Transfer failed " + where);
        throw;
    }
}

void SequenceWindow::showTransferStatus(const QString& text) {
    transferStatusLabel->setText(text);
}

// Leaves row and rowStep as they are, since the next transfer sets them anew. Without a running
// download it has no effect: stopping an idle QTimer does nothing and the button is already
// enabled.
void SequenceWindow::stopTransfer() {
    rowTimer->stop();
    commandTimer->stop();
    transferButton->setEnabled(true);
}

// Changes the key in place through the reference, so a decimal typed as "1,5" arrives in the cell
// as "1.5".
void SequenceWindow::gridKeyPress(QChar& key) {
    if (key == QLatin1Char(','))
        key = QLatin1Char('.');
}

void SequenceWindow::gridMouseDown(const QMouseEvent& event) {
    blockEdit->mouseDown(event);
}

void SequenceWindow::gridMouseMove(const QMouseEvent& event) {
    blockEdit->mouseMove(event);
}

void SequenceWindow::gridMouseUp(const QMouseEvent& event) {
    blockEdit->mouseUp(event);
}

// Both wheel hooks make the same call, which takes no direction.
void SequenceWindow::gridWheelDown() {
    blockEdit->mouseWheel();
}

void SequenceWindow::gridWheelUp() {
    blockEdit->mouseWheel();
}

// The three menu actions pass no rows; blockEdit works from its own state and the anchors it was
// given.
void SequenceWindow::deleteRowsTriggered() {
    blockEdit->deleteClick();
}

void SequenceWindow::copyRowsTriggered() {
    blockEdit->copyClick();
}

void SequenceWindow::moveRowsTriggered() {
    blockEdit->moveClick();
}
