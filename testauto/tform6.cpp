/*
 * Runs a dialog in which a table of test steps is edited, executed and turned into a report. The
 * constructor builds the widgets and gives the engine both grids, a link, a clock and the window
 * itself as its view. Start, Pause, Continue and the step buttons, like the timer ticks, go to the
 * engine, which answers through the view methods that read the check boxes and write the fields.
 * Mouse and popup actions on the step table go to BlockEdit instead. The report header lives both
 * in the edit fields and in global variables: loading a file sets both, and SaveTest copies the
 * fields to the globals. Without SERIAL, FormCreate opens the GPIB device and FormClose releases
 * it.
 */
#include "tform6.h"

#include "appglobals.h"
#include "channel.h"
#include "gridblockedit.h"
#include "guard.h"
#include "reportprint.h"
#include "resultgrid.h"
#include "stepduration.h"
#include "testfile.h"
#include "testlink.h"
#include "testreport.h"
#include "textfile.h"
#include "tform8.h"
#include "tstringgridx.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The destructor clears this pointer, but only when it still points to the window being destroyed.
TForm6* Form6 = nullptr;
// Shared with BlockEdit by reference. Being global, the anchors outlive a window, so FormCreate
// has to reset them for the next one.
TBlockAnchors TestAnchors;
// Cell of the last press of the left button alone on the step table. The row is 0 only until the
// first press, which clamps it to 1 or more.
std::int32_t SINGLE_COL = 0;
std::int32_t SINGLE_ROW = 0;

namespace {

const QString CAPTION = QStringLiteral("Test");
const QString TEST_FILTER = QStringLiteral("Test Files (*.tst);;All Files (*.*)");
const QString REPORT_FILTER = QStringLiteral("Report Files (*.rpt);;All Files (*.*)");
const QString TEXT_FILTER = QStringLiteral("Text Files (*.txt);;All Files (*.*)");
const QString CSV_FILTER = QStringLiteral("Text Files (*.csv);;All Files (*.*)");
// Pixel widths in column order, 816 in total, which fits the 885 wide window. A column added to
// TEST_COL_COUNT without an entry here would get width 0.
const int COLUMN_WIDTHS[TEST_COL_COUNT] = {75, 74, 146, 64, 62, 63, 65, 61, 143, 63};

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <class T> T* Named(T* Control, const char* Name) {
    Control->setObjectName(QLatin1String(Name));
    return Control;
}

// Sets three palette roles because widgets draw their text with different ones: line edits with
// Text, buttons with ButtonText, labels with WindowText. This way one helper serves all three
// kinds.
void SetTextColour(QWidget* Control, const QColor& Colour) {
    QPalette Palette = Control->palette();
    Palette.setColor(QPalette::Text, Colour);
    Palette.setColor(QPalette::ButtonText, Colour);
    Palette.setColor(QPalette::WindowText, Colour);
    Control->setPalette(Palette);
}

// Enables a widget again however the scope ends.
class TEnableAgain {
public:
    explicit TEnableAgain(QWidget* Control) : FControl(Control) {}
    // Runs on an early return and on an exception too. It enables the widget unconditionally and
    // does not restore an earlier disabled state.
    ~TEnableAgain() { FControl->setEnabled(true); }
    TEnableAgain(const TEnableAgain&) = delete;
    TEnableAgain& operator=(const TEnableAgain&) = delete;

private:
    // Not owned; the widget has to outlive this object.
    QWidget* FControl;
};

} // namespace

// The order matters. The engine takes references to the two grids, so the controls must exist
// first; the handlers call the engine, so they are connected after it is made; FormCreate fills
// the grids and resets the engine, so it comes last. A Link passed in stays the caller's and must
// outlive the window's use of it, while a null Link is replaced by one the window owns.
TForm6::TForm6(QWidget* Parent, TTestLink* Link) : QDialog(Parent) {
    SetupControls();
    SetupLayout();
    if (!Link) {
        FOwnLink = std::make_unique<TChannelTestLink>();
        Link = FOwnLink.get();
    }
    FClock = std::make_unique<TSystemTestClock>();
    FEngine = std::make_unique<TTestEngine>(*StringGrid1, *StringGrid2,
                                            static_cast<TTestView&>(*this), *Link, *FClock);
    ConnectHandlers();
    // Centres the window on the active one using the size set in SetupControls. With 885 x 716,
    // rect().center() is (442, 357), so a main window centred at (960, 540) puts this one at (518,
    // 183). With no active window the position is left to the platform.
    if (QWidget* Main = QApplication::activeWindow())
        move(Main->geometry().center() - rect().center());
    TezGuard([this] { FormCreate(); });
}

// BlockEdit is a plain pointer without a Qt parent, so it is deleted by hand. That happens before
// the base class deletes the child widgets, so the grid it refers to still exists.
TForm6::~TForm6() {
    delete BlockEdit;
    if (Form6 == this)
        Form6 = nullptr;
}

// The widgets get this window as parent, so Qt deletes them with it. The object names allow a
// widget to be found by name from outside.
void TForm6::SetupControls() {
    setObjectName("Form6");
    setWindowTitle(CAPTION);
    resize(885, 716);

    Label1 = Named(new QLabel("Test-Table", this), "Label1");
    QFont TitleFont = Label1->font();
    TitleFont.setPointSize(14);
    TitleFont.setBold(true);
    Label1->setFont(TitleFont);

    // The row count includes the title row, so the table holds one step fewer than RowCount().
    StringGrid1 = Named(new TStringGridX(TEST_COL_COUNT, TEST_ROW_COUNT, this), "StringGrid1");
    for (std::int32_t Col = 0; Col < TEST_COL_COUNT; ++Col)
        StringGrid1->setColumnWidth(Col, COLUMN_WIDTHS[Col]);
    StringGrid1->verticalHeader()->setDefaultSectionSize(24);

    Label5 = Named(new QLabel("Test Step:", this), "Label5");
    Label3 = Named(new QLabel("1", this), "Label3");
    Label6 = Named(new QLabel("Upper Limit", this), "Label6");
    Edit4 = Named(new QLineEdit(this), "Edit4");
    Label7 = Named(new QLabel("Result:", this), "Label7");
    Edit3 = Named(new QLineEdit(this), "Edit3");
    Label8 = Named(new QLabel("Lower Limit", this), "Label8");
    Edit5 = Named(new QLineEdit(this), "Edit5");
    Label9 = Named(new QLabel("Comment:", this), "Label9");
    Edit11 = Named(new QLineEdit(this), "Edit11");
    // Shows the result in large type. Its text follows Edit3 through the connection made in
    // ConnectHandlers, so nothing else here writes to it.
    Label4 = Named(new QLabel("Label4", this), "Label4");
    QFont BigFont = Label4->font();
    BigFont.setPointSize(20);
    BigFont.setBold(true);
    Label4->setFont(BigFont);

    Button3 = Named(new QPushButton("Start", this), "Button3");
    Button5 = Named(new QPushButton("Pause", this), "Button5");
    Button6 = Named(new QPushButton("Continue", this), "Button6");
    Button15 = Named(new QPushButton("Single Step", this), "Button15");
    Button14 = Named(new QPushButton("Repeat Step", this), "Button14");
    // Stays hidden until the engine asks for it through SetRepeatStepVisible.
    Button14->hide();
    SetTextColour(Button3, Qt::darkGreen);
    SetTextColour(Button15, Qt::darkGreen);
    CheckBox3 = Named(new QCheckBox("Start at Step 1", this), "CheckBox3");
    CheckBox3->setChecked(true);
    CheckBox1 = Named(new QCheckBox("Stop at Error", this), "CheckBox1");

    Label10 = Named(new QLabel("Test-Report", this), "Label10");
    Label10->setFont(TitleFont);
    Label11 = Named(new QLabel("Reporter:", this), "Label11");
    Label12 = Named(new QLabel("Unit:", this), "Label12");
    Label13 = Named(new QLabel("Serial #:", this), "Label13");
    Label2 = Named(new QLabel("Date:", this), "Label2");
    Edit12 = Named(new QLineEdit("Korvan-Zedededuro", this), "Edit12");
    Edit13 = Named(new QLineEdit("TEZ Power Source", this), "Edit13");
    Edit14 = Named(new QLineEdit("0000000000", this), "Edit14");
    Edit1 = Named(new QLineEdit(this), "Edit1");

    // Starts with the title row alone, which FormCreate fills in.
    StringGrid2 = Named(new TResultGrid(RESULT_COL_COUNT, 1, this), "StringGrid2");
    CheckBox4 = Named(new QCheckBox("Auto Save", this), "CheckBox4");

    Button1 = Named(new QPushButton("Open Test", this), "Button1");
    Button2 = Named(new QPushButton("Save Test", this), "Button2");
    Button7 = Named(new QPushButton("Open Report", this), "Button7");
    Button8 = Named(new QPushButton("Save Report", this), "Button8");
    Button13 = Named(new QPushButton("Export CSV", this), "Button13");
    Button10 = Named(new QPushButton("Export Text", this), "Button10");
    Button9 = Named(new QPushButton("Print Report", this), "Button9");
    Button4 = Named(new QPushButton("Close", this), "Button4");
    // In a dialog, push buttons are auto-default, so Enter in an edit field could click one of
    // them, for instance Start. The loop has to come after the last button is created, or that one
    // would be missed.
    for (QPushButton* Button : findChildren<QPushButton*>())
        Button->setAutoDefault(false);

    // Only configured here; the engine starts and stops it through SetTimerEnabled. The precise
    // type avoids the deviation of about 5 % that Qt allows its default coarse timers.
    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(TEST_TICK_MS);
    Timer1->setTimerType(Qt::PreciseTimer);

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    Delete1 = Named(PopupMenu1->addAction("Delete"), "Delete1");
    Block1 = Named(PopupMenu1->addAction("Copy"), "Block1");
    Move1 = Named(PopupMenu1->addAction("Move"), "Move1");
    StringGrid1->PopupMenu = PopupMenu1;
    // Needs StringGrid1 to exist already, and works on the global TestAnchors, not on a copy.
    BlockEdit = new TGridBlockEdit(*StringGrid1, TestAnchors, TestBlockRules());
}

void TForm6::SetupLayout() {
    auto* Step = new QGridLayout;
    Step->addWidget(Label5, 0, 0);
    Step->addWidget(Label3, 0, 1);
    Step->addWidget(Label6, 1, 0);
    Step->addWidget(Edit4, 1, 1);
    Step->addWidget(Label7, 2, 0);
    Step->addWidget(Edit3, 2, 1);
    Step->addWidget(Label8, 3, 0);
    Step->addWidget(Edit5, 3, 1);
    Step->addWidget(Label9, 4, 0);
    Step->addWidget(Edit11, 4, 1);
    Step->addWidget(Label4, 5, 0, 1, 2);

    auto* Run = new QVBoxLayout;
    for (QWidget* Control :
         std::initializer_list<QWidget*>{Button3, Button5, Button6, Button15, Button14})
        Run->addWidget(Control);
    Run->addWidget(CheckBox3);
    Run->addWidget(CheckBox1);
    // Takes the spare height, so the buttons and check boxes stay together at the top.
    Run->addStretch(1);

    auto* Header = new QGridLayout;
    Header->addWidget(Label10, 0, 0, 1, 2);
    Header->addWidget(Label11, 1, 0);
    Header->addWidget(Edit12, 1, 1);
    Header->addWidget(Label12, 2, 0);
    Header->addWidget(Edit13, 2, 1);
    Header->addWidget(Label13, 3, 0);
    Header->addWidget(Edit14, 3, 1);
    Header->addWidget(Label2, 4, 0);
    Header->addWidget(Edit1, 4, 1);
    Header->addWidget(CheckBox4, 5, 0, 1, 2);
    // Row 6 is empty and takes the spare height, which keeps the header rows above it close
    // together.
    Header->setRowStretch(6, 1);

    auto* Lower = new QHBoxLayout;
    Lower->addLayout(Step);
    Lower->addLayout(Run);
    Lower->addLayout(Header);
    // The only item in this row with a stretch factor, so extra width goes to the report grid
    // first.
    Lower->addWidget(StringGrid2, 1);

    auto* Buttons = new QHBoxLayout;
    for (QPushButton* Button : {Button1, Button2, Button7, Button8, Button13, Button10, Button9})
        Buttons->addWidget(Button);
    Buttons->addStretch(1);
    Buttons->addWidget(Button4);

    // Spare height is shared 3 to 2 between the step table and the lower area: of 100 extra pixels
    // the table gets about 60.
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Label1);
    Layout->addWidget(StringGrid1, 3);
    Layout->addLayout(Lower, 2);
    Layout->addLayout(Buttons);
}

// Connects widgets to handlers that use FEngine and BlockEdit, so both must exist before an event
// arrives.
void TForm6::ConnectHandlers() {
    const std::pair<QPushButton*, void (TForm6::*)()> Clicks[] = {
        {Button1, &TForm6::Button1Click},   {Button2, &TForm6::Button2Click},
        {Button3, &TForm6::Button3Click},   {Button4, &TForm6::Button4Click},
        {Button5, &TForm6::Button5Click},   {Button6, &TForm6::Button6Click},
        {Button7, &TForm6::Button7Click},   {Button8, &TForm6::Button8Click},
        {Button9, &TForm6::Button9Click},   {Button10, &TForm6::Button10Click},
        {Button13, &TForm6::Button13Click}, {Button14, &TForm6::Button14Click},
        {Button15, &TForm6::Button15Click}};
    // Handler is copied into each lambda because Clicks is a local array that is gone when this
    // method returns, while the connections live on.
    for (const auto& [Button, Handler] : Clicks)
        connect(Button, &QPushButton::clicked, this,
                Guarded([this, H = Handler] { (this->*H)(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    connect(Delete1, &QAction::triggered, this, Guarded([this] { Delete1Click(); }));
    connect(Block1, &QAction::triggered, this, Guarded([this] { Copy1Click(); }));
    connect(Move1, &QAction::triggered, this, Guarded([this] { Move1Click(); }));
    connect(Edit3, &QLineEdit::textChanged, Label4, &QLabel::setText);
    connect(StringGrid1, &QTableWidget::cellClicked, this, Guarded([this] { StringGrid1Click(); }));
    // Item rows count from 0 below the title row, grid rows from 1, so item row 0 is grid row 1.
    // Columns count the same in both and are passed on unchanged.
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        TezGuard([this, Item] { CleanCell(Item->column(), Item->row() + 1); });
    });

    StringGrid1->OnMouseDown = [this](const QMouseEvent& E) { StringGrid1MouseDown(E); };
    StringGrid1->OnMouseMove = [this](const QMouseEvent& E) { StringGrid1MouseMove(E); };
    StringGrid1->OnMouseUp = [this](const QMouseEvent& E) { StringGrid1MouseUp(E); };
    StringGrid1->OnMouseWheelDown = [this] { StringGrid1MouseWheelDown(); };
    StringGrid1->OnMouseWheelUp = [this] { StringGrid1MouseWheelUp(); };
}

// Brings the window to its starting state. The handlers are already connected at this point, so
// changes made to the step table here can already reach CleanCell.
void TForm6::FormCreate() {
    Edit1->setText(DATE_STR);
    // The anchors may still hold the block marked in an earlier window, so they go back to the
    // first cell below the titles.
    TestAnchors.FROM_COL = TestAnchors.FROM_ROW = 1;
    TestAnchors.TO_COL = TestAnchors.TO_ROW = 1;
    TestAnchors.C1_FROM_COL = TestAnchors.C1_FROM_ROW = 1;
    FillTestDefaults(*StringGrid1);
    WriteResultTitles(*StringGrid2);
    // The disconnect before the window opened returned the device to local.
    if (!SERIAL)
        OpenDevice(GPIB_ADDR, IO_TYPE);
    FEngine->ResetRunState();
    TestAnchors.DO_SELECT = true;
}

// Counterpart of the device opening in FormCreate and under the same condition: on a serial
// connection there is nothing to release.
void TForm6::FormClose() {
    if (!SERIAL)
        ReleaseGpibDevice();
}

// The dialog's ways of closing meet here. Closed is set before FormClose runs, so a second or
// nested call cannot release the device twice; the base class is still called each time.
void TForm6::done(int Result) {
    if (!Closed) {
        Closed = true;
        TezGuard([this] { FormClose(); });
    }
    QDialog::done(Result);
}

void TForm6::RESULT_ACTION() {
    FEngine->RESULT_ACTION();
}

void TForm6::Timer1Timer() {
    FEngine->Tick();
}

// Returns an empty string when the dialog is cancelled, which the callers take as "do nothing".
// The suffix is added only to a name typed without one: "board" with suffix "tst" becomes
// "board.tst". Proposed has an effect only when saving.
QString TForm6::AskFileName(const char* DialogName, bool Save, const QString& Filter,
                            const QString& Suffix, const QString& Proposed) {
    QFileDialog Dialog(this, QString(), QString(), Filter);
    Dialog.setObjectName(QLatin1String(DialogName));
    Dialog.setDefaultSuffix(Suffix);
    if (Save) {
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (!Proposed.isEmpty())
            Dialog.selectFile(Proposed);
    } else {
        Dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The list is checked as well because constFirst() must not be called on an empty one.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return QString();
    return Dialog.selectedFiles().constFirst();
}

// Copies the typed header into the globals, the opposite direction to OpenTest and OpenReport.
void TForm6::TakeHeaderFields() {
    REPORTER_NAME = Edit12->text();
    UNIT_NAME = Edit13->text();
    UNIT_SERIAL = Edit14->text();
}

void TForm6::Button1Click() {
    StringGrid1->setEnabled(false);
    // Covers the time the file dialog is open and the cancelled case. OpenTest has a guard of its
    // own that enables the grid earlier; enabling it a second time changes nothing.
    TEnableAgain Enable(StringGrid1);
    const QString FileName = AskFileName("OpenDialog1", false, TEST_FILTER, "tst");
    if (!FileName.isEmpty())
        OpenTest(FileName);
}

// A file that does not exist is passed over without a message, leaving title, table and header as
// they were.
void TForm6::OpenTest(const QString& FileName) {
    const QFileInfo Info(FileName);
    if (!Info.exists())
        return;
    // No input while loading; enabled again however the load ends.
    StringGrid1->setEnabled(false);
    TEnableAgain Enable(StringGrid1);
    setWindowTitle(CAPTION + QLatin1Char(' ') + Info.absoluteFilePath());
    // The steps go straight into the grid; only the header and the number of step lines that did
    // not fit come back. TezReportError is handed over for problems met while reading.
    const TTestFileContent Content = ReadTestFile(FileName, *StringGrid1, TezReportError);
    REPORTER_NAME = Content.Header.Reporter;
    UNIT_NAME = Content.Header.Unit;
    UNIT_SERIAL = Content.Header.Serial;
    Edit12->setText(REPORTER_NAME);
    Edit13->setText(UNIT_NAME);
    Edit14->setText(UNIT_SERIAL);
    // The title row is not counted in the message: with a RowCount() of 101 and 103 step lines in
    // the file, it reports 3 lines left out and a table of 100 rows.
    if (Content.LeftOut > 0)
        TezReportError(QStringLiteral("The file holds %1 more step lines than the table's %2 "
                                      "rows; they were not loaded.")
                           .arg(Content.LeftOut)
                           .arg(StringGrid1->RowCount() - 1));
}

void TForm6::Button2Click() {
    const QString FileName = AskFileName("SaveDialog1", true, TEST_FILTER, "tst");
    if (!FileName.isEmpty())
        SaveTest(FileName);
}

void TForm6::SaveTest(const QString& FileName) {
    setWindowTitle(CAPTION + QLatin1Char(' ') + QFileInfo(FileName).absoluteFilePath());
    // Must come before the header is built from the globals, or the file would get the old values
    // instead of what the fields now show.
    TakeHeaderFields();
    WriteTestFile(FileName, TTestHeader{REPORTER_NAME, UNIT_NAME, UNIT_SERIAL}, *StringGrid1);
}

// Nothing in this class sets FReportBold back to false, so printouts stay bold from the first run
// until the window goes.
void TForm6::Button3Click() {
    FReportBold = true;
    FEngine->Start();
}

// Leads through the dialog's close handling to done(), where the device is released.
void TForm6::Button4Click() {
    close();
}

void TForm6::Button5Click() {
    FEngine->Pause();
}

void TForm6::Button6Click() {
    FEngine->Continue();
}

void TForm6::Button14Click() {
    FEngine->RepeatStep();
}

void TForm6::Button15Click() {
    FReportBold = true;
    FEngine->SingleStep();
}

void TForm6::Button7Click() {
    const QString FileName = AskFileName("OpenDialog2", false, REPORT_FILTER, "rpt");
    if (!FileName.isEmpty())
        OpenReport(FileName);
}

// Replaces the results shown in StringGrid2 with those from the file. The header goes to the
// globals as well as the fields, so the name proposed for the next save fits the opened report.
void TForm6::OpenReport(const QString& FileName) {
    if (!QFileInfo::exists(FileName))
        return;
    const TReportHeader Header = ReadReportFile(FileName, *StringGrid2);
    REPORTER_NAME = Header.Reporter;
    UNIT_NAME = Header.Unit;
    UNIT_SERIAL = Header.Serial;
    Edit12->setText(REPORTER_NAME);
    Edit13->setText(UNIT_NAME);
    Edit14->setText(UNIT_SERIAL);
    // The date goes to its field only; unlike the other three values it sets no global here.
    Edit1->setText(Header.Date);
    FReportBold = true;
}

void TForm6::Button8Click() {
    // The proposed name is built from the globals, not read from the edit fields.
    const QString FileName = AskFileName("SaveDialog2", true, REPORT_FILTER, "rpt",
                                         ReportBaseName(UNIT_NAME, UNIT_SERIAL));
    if (!FileName.isEmpty())
        SaveReport(FileName);
}

// The engine writes the report file, whereas the two exports below write directly from the result
// grid.
void TForm6::SaveReport(const QString& FileName) {
    FEngine->SAVE_REPORT(FileName);
}

void TForm6::Button10Click() {
    const QString FileName = AskFileName("SaveDialog3", true, TEXT_FILTER, "txt");
    if (!FileName.isEmpty())
        ExportText(FileName);
}

// The header comes from the engine and the lines from the grid, the same sources PrintReport uses.
void TForm6::ExportText(const QString& FileName) {
    WriteReportText(FileName, FEngine->ReportHeader(), *StringGrid2);
}

void TForm6::Button13Click() {
    const QString FileName = AskFileName("SaveDialog4", true, CSV_FILTER, "csv");
    if (!FileName.isEmpty())
        ExportCsv(FileName);
}

// Only the grid is passed, so the CSV file is written without the report header.
void TForm6::ExportCsv(const QString& FileName) {
    WriteReportCsv(FileName, *StringGrid2);
}

void TForm6::Button9Click() {
    QPrinter Printer;
    QPrintDialog Dialog(&Printer, this);
    Dialog.setObjectName("PrintDialog1");
    if (Dialog.exec() == QDialog::Accepted)
        PrintReport(Printer);
}

// Accepts any paged paint device, so the same code can print to a printer or a PDF writer. The
// line height is derived from this window's font.
void TForm6::PrintReport(QPagedPaintDevice& Printer) {
    PrintReportLines(Printer, ReportPrintLines(FEngine->ReportHeader(), *StringGrid2),
                     ReportLineHeight(font()), FReportBold);
}

void TForm6::StringGrid1Click() {
    FEngine->SelectRow(StringGrid1->Row());
}

void TForm6::StringGrid1MouseDown(const QMouseEvent& Event) {
    // Other buttons, or the left one together with another, leave the remembered cell as it was,
    // so opening the popup menu does not move it.
    if (OnlyButton(Event, Qt::LeftButton))
        StringGrid1->MouseToCell(Event.position().toPoint(), SINGLE_COL, SINGLE_ROW);
    // Row 0 holds the titles, so a press there counts as row 1. The inner max keeps the upper
    // bound at 1 or more even when the grid has only its title row, because std::clamp requires
    // the lower bound not to exceed the upper.
    SINGLE_ROW = std::clamp(SINGLE_ROW, 1, std::max(StringGrid1->RowCount() - 1, 1));
    // Steps count from 0, grid rows from 1: a press on row 5 gives 4. The clamp above keeps this
    // from going negative.
    N_SINGLE_COMMAND = SINGLE_ROW - 1;
    BlockEdit->MouseDown(Event);
}

void TForm6::StringGrid1MouseMove(const QMouseEvent& Event) {
    BlockEdit->MouseMove(Event);
}

void TForm6::StringGrid1MouseUp(const QMouseEvent& Event) {
    BlockEdit->MouseUp(Event);
}

// Both wheel directions make the same call; the direction is not passed on.
void TForm6::StringGrid1MouseWheelDown() {
    BlockEdit->MouseWheel();
}

void TForm6::StringGrid1MouseWheelUp() {
    BlockEdit->MouseWheel();
}

void TForm6::Delete1Click() {
    BlockEdit->DeleteClick();
}

void TForm6::Copy1Click() {
    BlockEdit->CopyClick();
}

void TForm6::Move1Click() {
    BlockEdit->MoveClick();
}

// Writing a cell can raise itemChanged, which calls this method again. The comparison ends that
// cycle, provided CleanStepCell leaves text it has already cleaned unchanged.
void TForm6::CleanCell(std::int32_t ACol, std::int32_t ARow) {
    const QString Text = StringGrid1->Cells(ACol, ARow);
    const QString Clean = CleanStepCell(Text);
    if (Clean != Text)
        StringGrid1->SetCells(ACol, ARow, Clean);
}

// The timer itself is the record of whether the clock runs; there is no separate flag to keep in
// step.
bool TForm6::TimerEnabled() const {
    return Timer1->isActive();
}

// Starting a timer that is already active restarts its interval, so the next tick is then a full
// interval away.
void TForm6::SetTimerEnabled(bool On) {
    if (On)
        Timer1->start();
    else
        Timer1->stop();
}

bool TForm6::StartAtStep1() const {
    return CheckBox3->isChecked();
}

bool TForm6::StopAtError() const {
    return CheckBox1->isChecked();
}

bool TForm6::AutoSave() const {
    return CheckBox4->isChecked();
}

// Reads the fields directly, so the engine gets what is typed now even if the globals still hold
// older values.
TTestHeader TForm6::HeaderFields() const {
    return TTestHeader{Edit12->text(), Edit13->text(), Edit14->text()};
}

// Changes the field only; UNIT_SERIAL keeps its value until TakeHeaderFields or a file load sets
// it.
void TForm6::SetSerialField(const QString& Serial) {
    Edit14->setText(Serial);
}

void TForm6::ShowDate(const QString& Date) {
    Edit1->setText(Date);
}

void TForm6::SetRepeatStepVisible(bool Visible) {
    Button14->setVisible(Visible);
}

// Label4 changes along with the field through textChanged.
void TForm6::ShowResult(const QString& Text) {
    Edit3->setText(Text);
}

// The normal colour is taken from the window's own palette, not the field's, which may still be
// red from an earlier failure. Label4 keeps its colour.
void TForm6::SetResultFailed(bool Failed) {
    SetTextColour(Edit3, Failed ? QColor(Qt::red) : palette().color(QPalette::Text));
}

void TForm6::ShowStepNumber(const QString& Nr) {
    Label3->setText(Nr);
}

void TForm6::ShowStepInfo(const QString& Comment, const QString& Lower, const QString& Upper) {
    Edit11->setText(Comment);
    Edit5->setText(Lower);
    Edit4->setText(Upper);
}

// repaint() draws at once instead of waiting for the event loop, so a new result is visible even
// while the engine keeps the GUI thread busy. Label4 is included because it repeats the result.
void TForm6::RepaintNow() {
    Edit3->repaint();
    Label4->repaint();
}

void TForm6::ShowError(const QString& Message) {
    TezReportError(Message);
}

QString TForm6::AskValue(const QString& Proposed, const QString& Prompt) {
    return MSG_SET_VAR(Proposed, Prompt);
}
