/*
 * Runs a sequence dialog on global device state: SERIAL selects whether a GPIB device is opened
 * and released with the window, and DirectSend carries the commands. SetupControls builds the
 * widgets and wires them to the handlers, then FormCreate fills the table. File buttons ask for a
 * name and pass it to OpenFile, SaveFile or ExportCsv. In a transfer Timer1 paces the rows and
 * starts Timer2, which sends the commands of one row and stops itself; a failed send stops both.
 */
#include "tform2.h"

#include "channel.h"
#include "gridblockedit.h"
#include "guard.h"
#include "seqdownload.h"
#include "seqfile.h"
#include "textfile.h"
#include "tstringgridx.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TForm2* Form2 = nullptr;
// Lives outside the form, so the block marks survive when the window is destroyed and are there
// again for the next one.
TBlockAnchors SequenceAnchors;

namespace {

const QString CAPTION = QStringLiteral("Sequenz");
const QString SEQ_FILTER = QStringLiteral("Sequenz Files (*.seq);;All Files (*.*)");
const QString CSV_FILTER = QStringLiteral("Sequenz Files (*.csv);;All Files (*.*)");

// Gives back the same pointer with its full type, so it can wrap a new expression directly.
template <class T> T* Named(T* Control, const char* Name) {
    Control->setObjectName(QLatin1String(Name));
    return Control;
}

} // namespace

TForm2::TForm2(QWidget* Parent) : QDialog(Parent) {
    // Must come first, as FormCreate writes into StringGrid1. FormCreate may fail on the device,
    // hence the guard around it.
    SetupControls();
    TezGuard([this] { FormCreate(); });
}

TForm2::~TForm2() {
    // BlockEdit has no Qt parent to free it, and it has to go before the base class destroys the
    // grid it refers to.
    delete BlockEdit;
}

void TForm2::SetupControls() {
    setObjectName("Form2");
    setWindowTitle(CAPTION);
    resize(552, 504);
    // The handlers send through this member instead of calling DirectSend themselves, so one
    // assignment redirects all commands of the window.
    Sender = [](const QByteArray& Command) { DirectSend(Command); };

    Label1 = Named(new QLabel("Sequenz-Table", this), "Label1");
    QFont TitleFont = Label1->font();
    TitleFont.setPointSize(16);
    TitleFont.setBold(true);
    Label1->setFont(TitleFont);

    StringGrid1 = Named(new TStringGridX(SEQ_COL_COUNT, SEQ_ROW_COUNT, this), "StringGrid1");
    StringGrid1->horizontalHeader()->setDefaultSectionSize(75);
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);
    StringGrid1->SetPickList(2, SequencePickList());

    Button1 = Named(new QPushButton("Open File", this), "Button1");
    Button2 = Named(new QPushButton("Save File", this), "Button2");
    Button9 = Named(new QPushButton("Export CSV", this), "Button9");
    Button4 = Named(new QPushButton("Close", this), "Button4");
    Button3 = Named(new QPushButton("Transfer SEQ", this), "Button3");
    Button5 = Named(new QPushButton("Go SEQ", this), "Button5");
    Button6 = Named(new QPushButton("Stop SEQ", this), "Button6");
    Button7 = Named(new QPushButton("Load SEQ", this), "Button7");
    Button8 = Named(new QPushButton("Store SEQ", this), "Button8");
    Label2 = Named(new QLabel("Count:", this), "Label2");
    Edit1 = Named(new QLineEdit("1", this), "Edit1");
    Label3 = Named(new QLabel("SEQ Nr.:", this), "Label3");
    Edit2 = Named(new QLineEdit("0", this), "Edit2");
    // Otherwise Enter in one of the edit fields could click a button, since QDialog makes push
    // buttons auto-default.
    for (QPushButton* Button :
         {Button1, Button2, Button9, Button4, Button3, Button5, Button6, Button7, Button8})
        Button->setAutoDefault(false);

    // Timer2 ticks ten times in one Timer1 interval. The commands of a row must be through within
    // that time, or the next row tick falls into an unfinished row.
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(600);
    Timer2 = Named(new QTimer(this), "Timer2");
    Timer2->setInterval(60);
    Timer2->setTimerType(Qt::PreciseTimer);

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    Delete1 = Named(PopupMenu1->addAction("Delete"), "Delete1");
    Block1 = Named(PopupMenu1->addAction("Copy"), "Block1");
    Move1 = Named(PopupMenu1->addAction("Move"), "Move1");
    StringGrid1->PopupMenu = PopupMenu1;

    auto* Side = new QGridLayout;
    Side->addWidget(Button3, 0, 0, 1, 2);
    Side->addWidget(Label2, 1, 0);
    Side->addWidget(Edit1, 1, 1);
    Side->addWidget(Button5, 2, 0, 1, 2);
    Side->addWidget(Button6, 3, 0, 1, 2);
    Side->addWidget(Label3, 4, 0);
    Side->addWidget(Edit2, 4, 1);
    Side->addWidget(Button7, 5, 0, 1, 2);
    Side->addWidget(Button8, 6, 0, 1, 2);
    Side->setRowStretch(7, 1);
    auto* Middle = new QHBoxLayout;
    Middle->addWidget(StringGrid1, 1);
    Middle->addLayout(Side);
    auto* Bottom = new QHBoxLayout;
    for (QPushButton* Button : {Button1, Button2, Button9})
        Bottom->addWidget(Button);
    Bottom->addStretch(1);
    Bottom->addWidget(Button4);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Label1);
    Layout->addLayout(Middle, 1);
    Layout->addLayout(Bottom);

    const std::pair<QPushButton*, void (TForm2::*)()> Clicks[] = {
        {Button1, &TForm2::Button1Click}, {Button2, &TForm2::Button2Click},
        {Button3, &TForm2::Button3Click}, {Button4, &TForm2::Button4Click},
        {Button5, &TForm2::Button5Click}, {Button6, &TForm2::Button6Click},
        {Button7, &TForm2::Button7Click}, {Button8, &TForm2::Button8Click},
        {Button9, &TForm2::Button9Click}};
    // H holds a copy of the member pointer, as the loop's binding is gone by the time a click
    // arrives.
    for (const auto& [Button, Handler] : Clicks)
        connect(Button, &QPushButton::clicked, this,
                Guarded([this, H = Handler] { (this->*H)(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    connect(Timer2, &QTimer::timeout, this, Guarded([this] { Timer2Timer(); }));
    connect(Delete1, &QAction::triggered, this, Guarded([this] { Delete1Click(); }));
    connect(Block1, &QAction::triggered, this, Guarded([this] { Copy1Click(); }));
    connect(Move1, &QAction::triggered, this, Guarded([this] { Move1Click(); }));

    // Created before the mouse callbacks are set, because they use BlockEdit without a null test.
    BlockEdit = new TGridBlockEdit(*StringGrid1, SequenceAnchors, SequenceBlockRules());
    StringGrid1->OnMouseDown = [this](const QMouseEvent& E) { StringGrid1MouseDown(E); };
    StringGrid1->OnMouseMove = [this](const QMouseEvent& E) { StringGrid1MouseMove(E); };
    StringGrid1->OnMouseUp = [this](const QMouseEvent& E) { StringGrid1MouseUp(E); };
    StringGrid1->OnMouseWheelDown = [this] { StringGrid1MouseWheelDown(); };
    StringGrid1->OnMouseWheelUp = [this] { StringGrid1MouseWheelUp(); };
    StringGrid1->OnKeyPress = [this](QChar& Key) { StringGrid1KeyPress(Key); };
}

void TForm2::FormCreate() {
    // The table is filled before the device is touched, so it is complete even when OpenDevice
    // fails.
    FillSequenceDefaults(*StringGrid1);
    SequenceAnchors.DO_SELECT = true;
    // The disconnect before the window opened returned the device to local.
    if (!SERIAL)
        OpenDevice(GPIB_ADDR, IO_TYPE);
}

// Mirrors FormCreate: only the GPIB device is released, under the same SERIAL test under which it
// was opened.
void TForm2::FormClose() {
    if (!SERIAL)
        ReleaseGpibDevice();
}

void TForm2::done(int Result) {
    // The release is guarded so that a device error cannot keep QDialog::done from ending the
    // dialog.
    TezGuard([this] { FormClose(); });
    QDialog::done(Result);
}

QString TForm2::AskFileName(const char* DialogName, bool Save, const QString& Filter) {
    QFileDialog Dialog(this, QString(), QString(), Filter);
    Dialog.setObjectName(QLatin1String(DialogName));
    if (Save) {
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        // An existing file is replaced without a question.
        Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        Dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Cancelling and an empty selection both give an empty name, on which the button handlers do
    // nothing.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return QString();
    return Dialog.selectedFiles().constFirst();
}

void TForm2::Button1Click() {
    const QString FileName = AskFileName("OpenDialog1", false, SEQ_FILTER);
    if (!FileName.isEmpty())
        OpenFile(FileName);
}

void TForm2::Button2Click() {
    const QString FileName = AskFileName("SaveDialog1", true, SEQ_FILTER);
    if (!FileName.isEmpty())
        SaveFile(FileName);
}

void TForm2::Button9Click() {
    const QString FileName = AskFileName("SaveDialog2", true, CSV_FILTER);
    if (!FileName.isEmpty())
        ExportCsv(FileName);
}

void TForm2::OpenFile(const QString& FileName) {
    const QFileInfo Info(FileName);
    // A name without a file behind it is ignored, and title and table stay as they are.
    if (!Info.exists())
        return;
    // Set before reading, so the title shows the chosen file even when ReadSequenceFile raises.
    setWindowTitle(CAPTION + QLatin1Char(' ') + Info.absoluteFilePath());
    ReadSequenceFile(FileName, *StringGrid1, TezReportError);
}

void TForm2::SaveFile(const QString& FileName) {
    // The suffix is added before the title is set, so the title names the file really written:
    // "ramp" becomes "ramp.seq".
    const QString Target = WithDefaultSuffix(FileName, QStringLiteral("seq"));
    setWindowTitle(CAPTION + QLatin1Char(' ') + QFileInfo(Target).absoluteFilePath());
    WriteSequenceFile(Target, *StringGrid1);
}

void TForm2::ExportCsv(const QString& FileName) {
    // The title is left alone, as it goes on naming the sequence file and not the export.
    ExportSequenceCsv(WithDefaultSuffix(FileName, QStringLiteral("csv")), *StringGrid1);
}

void TForm2::Button4Click() {
    // close() ends a visible dialog through reject(), and so reaches done() and the device release
    // there.
    close();
}

void TForm2::Button3Click() {
    // Sets the position back so that SequenceRowTick begins with the first row. Timer1 first fires
    // after a full interval, not at once.
    N = 0;
    Timer1->start();
    // Enabled again by Timer1Timer after the count or by StopTransfer after a failure; until then
    // a second transfer cannot reset N.
    Button3->setEnabled(false);
}

void TForm2::Button5Click() {
    Sender(SequenceCommand("SEQ:GO,", Edit1->text()));
}

void TForm2::Button6Click() {
    // The stop command depends on the kind of link, so SERIAL is passed along.
    Sender(SequenceStopCommand(SERIAL));
}

void TForm2::Button7Click() {
    // Loading and storing share the number in Edit2.
    Sender(SequenceCommand("SEQ:LOAD,", Edit2->text()));
}

void TForm2::Button8Click() {
    Sender(SequenceCommand("SEQ:STORE,", Edit2->text()));
}

void TForm2::Timer1Timer() {
    // The position moves on inside this call; the cases below only act on its result.
    switch (SequenceRowTick(N, N1)) {
    case TRowTickAction::StartRow:
        Timer2->start();
        break;
    case TRowTickAction::SendCount:
        // Stopped before the send, so the count goes out once. If the send raises, StopTransfer
        // has already enabled the button again.
        Timer1->stop();
        SendTransferCommand(SequenceCommand("SEQ:CNT,", Edit1->text()));
        Button3->setEnabled(true);
        break;
    case TRowTickAction::None:
        break;
    }
}

void TForm2::Timer2Timer() {
    const TCommandTick Tick = SequenceCommandTick(N, N1, *StringGrid1);
    // An empty command means there is nothing to send in this tick; the row may end all the same,
    // so RowDone is tested on its own.
    if (!Tick.Command.isEmpty())
        SendTransferCommand(Tick.Command);
    if (Tick.RowDone)
        Timer2->stop();
}

void TForm2::SendTransferCommand(const QByteArray& Command) {
    try {
        Sender(Command);
    } catch (...) {
        // A failed send ends the download: left running, every later tick
        // would fail the same way and stack up one error box after another.
        StopTransfer();
        // Passes the same exception on, with the timers already stopped, to the Guarded wrapper of
        // the timer slot.
        throw;
    }
}

// Stopping a timer that is not running does nothing in Qt, so this may be called in any phase of a
// transfer.
void TForm2::StopTransfer() {
    Timer1->stop();
    Timer2->stop();
    Button3->setEnabled(true);
}

void TForm2::StringGrid1KeyPress(QChar& Key) {
    // Changes the typed key through the reference, so "2,5" goes into the cell as "2.5". This
    // holds for every column, the time cell included.
    if (Key == QLatin1Char(','))
        Key = QLatin1Char('.');
}

void TForm2::StringGrid1MouseDown(const QMouseEvent& Event) {
    BlockEdit->MouseDown(Event);
}

void TForm2::StringGrid1MouseMove(const QMouseEvent& Event) {
    BlockEdit->MouseMove(Event);
}

void TForm2::StringGrid1MouseUp(const QMouseEvent& Event) {
    BlockEdit->MouseUp(Event);
}

// Up and down lead to the same call, as the block edit takes no direction.
void TForm2::StringGrid1MouseWheelDown() {
    BlockEdit->MouseWheel();
}

void TForm2::StringGrid1MouseWheelUp() {
    BlockEdit->MouseWheel();
}

// The menu handlers pass no rows; the block they act on comes from the marks in SequenceAnchors.
void TForm2::Delete1Click() {
    BlockEdit->DeleteClick();
}

void TForm2::Copy1Click() {
    BlockEdit->CopyClick();
}

void TForm2::Move1Click() {
    BlockEdit->MoveClick();
}
