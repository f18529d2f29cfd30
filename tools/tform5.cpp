/*
 * Runs a terminal dialog that sends typed commands, keeps a log and downloads a model
 * configuration step by step. Button3Click turns the selection into Values and CONFIGCMD and
 * starts Timer1; its ticks then send one entry at a time, counted by CONFIG_CNT, up to
 * CONFIG_CNT_STOP. LogLine adds text to Memo1, which SaveLog exports, while diagnostics reach
 * ErrBox through AddToErrBox and the global Form5. The constructor therefore sets Form5 and
 * creates ErrBox before it registers that sink.
 */
#include "tform5.h"

#include "channel.h"
#include "cp1252.h"
#include "guard.h"
#include "radiogroup.h"
#include "textfile.h"
#include "tezcomport.h"
#include "windowplace.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TForm5* Form5 = nullptr;

namespace {

// A plain function, as it is handed to SetDiagnosticSink; it finds the window through Form5 and
// drops the line when there is none.
void AddToErrBox(const QString& Line) {
    if (Form5)
        Form5->ErrBox->addItem(Line);
}

// Keeps the table's order, so an item's index in the radio group is also its index in the table.
template <std::size_t N, class TItem> QStringList Captions(const std::array<TItem, N>& Table) {
    QStringList List;
    for (const TItem& Item : Table)
        List << QString::fromLatin1(Item.Caption);
    return List;
}

// Row i of the combo box is MODEL_TABLE[i], so the current index identifies the model.
QStringList ModelNames() {
    QStringList List;
    for (const TModelRating& M : MODEL_TABLE)
        List << QString::fromLatin1(M.Name);
    return List;
}

QPushButton* MakeButton(const char* Name, const char* Caption, QWidget* Parent) {
    auto* B = new QPushButton(Caption, Parent);
    B->setObjectName(Name);
    return B;
}

TRadioGroup* MakeRadioGroup(const char* Name, const char* Caption, const QStringList& Items,
                            QWidget* Parent) {
    auto* G = new TRadioGroup(Caption, Items, Parent);
    G->setObjectName(Name);
    return G;
}

} // namespace

TForm5::TForm5(QWidget* Parent) : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    Form5 = this;
    setObjectName("Form5");
    setWindowTitle("Tool");
    resize(495, 617);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(MEMO_MAX_LINES);
    Edit3 = new QLineEdit("*idn?", this);
    Edit3->setObjectName("Edit3");
    Button2 = MakeButton("Button2", "Send Comand", this);
    Button1 = MakeButton("Button1", "Close", this);
    SaveLogButton = MakeButton("SaveLogButton", "Save Log", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems(ModelNames());
    RadioGroup1 = MakeRadioGroup("RadioGroup1", "Voltage", Captions(VOLTAGE_OPTIONS), this);
    RadioGroup2 = MakeRadioGroup("RadioGroup2", "Frequency", Captions(FREQUENCY_OPTIONS), this);
    RadioGroup3 = MakeRadioGroup("RadioGroup3", "Option", Captions(HARDWARE_OPTIONS), this);
    Button3 = MakeButton("Button3", "Send Config", this);
    Label1 = new QLabel("GPIB Logs:", this);
    Label1->setObjectName("Label1");
    Label1->hide();
    ErrBox = new QListWidget(this);
    ErrBox->setObjectName("ErrBox");
    ErrBox->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1200);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Memo1, 1);
    auto* SendRow = new QHBoxLayout;
    SendRow->addWidget(Edit3, 1);
    SendRow->addWidget(Button2);
    Layout->addLayout(SendRow);
    Layout->addWidget(ComboBox1);
    auto* Groups = new QHBoxLayout;
    Groups->addWidget(RadioGroup1);
    Groups->addWidget(RadioGroup2);
    Groups->addWidget(RadioGroup3);
    Layout->addLayout(Groups);
    Layout->addWidget(Button3);
    Layout->addWidget(Label1);
    Layout->addWidget(ErrBox);
    auto* BottomRow = new QHBoxLayout;
    BottomRow->addWidget(SaveLogButton);
    BottomRow->addStretch(1);
    BottomRow->addWidget(Button1);
    Layout->addLayout(BottomRow);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(SaveLogButton, &QPushButton::clicked, this, Guarded([this] { SaveLogButtonClick(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    SetDiagnosticSink(AddToErrBox);
    FormCreate();
}

TForm5::~TForm5() {
    // Detached before the base class destructor deletes the child widgets, ErrBox among them, so
    // that no diagnostic reaches a list that is gone.
    SetDiagnosticSink(nullptr);
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::FormCreate() {
    Memo1->clear();
    ErrBox->clear();
    ComboBox1->setCurrentIndex(0);
    for (TRadioGroup* G : {RadioGroup1, RadioGroup2, RadioGroup3})
        G->SetItemIndex(0);
    // Drops earlier selections and rebuilds the list from the default values and the name in row
    // 0, the row selected above.
    Values = TConfigValues();
    BuildConfigCommands(CONFIGCMD, Values, ComboBox1->itemText(0));
}

void TForm5::showEvent(QShowEvent* Event) {
    // Centred once; after that the window stays where the operator puts it.
    if (!FPlaced) {
        CenterOnMainWindow(this);
        FPlaced = true;
    }
    QDialog::showEvent(Event);
}

// Only hides, so the log is kept and a running download goes on: Timer1 does not depend on the
// window being visible.
void TForm5::Button1Click() {
    hide();
}

void TForm5::LogLine(const QString& Text) {
    // Strips every trailing line end, because appendPlainText starts a new paragraph itself:
    // "OK\r\n" becomes "OK", and a text of line ends alone still adds an empty line.
    QString Line = Text;
    while (Line.endsWith(QLatin1Char('\n')) || Line.endsWith(QLatin1Char('\r')))
        Line.chop(1);
    Memo1->appendPlainText(Line);
}

void TForm5::Button2Click() {
    const QString Command = Edit3->text();
    if (SERIAL) {
        // The answer comes later through the main window's data handler.
        if (COMMAND_PORT && COMMAND_PORT->Open())
            COMMAND_PORT->SendStr(ToCp1252(Command + "\n"));
    } else if (!GPIBCALLINPROGRESS && GPIB_DLL) {
        // DirectSend hands back the GPIB answer before it returns, so it is logged here, ahead of
        // the command.
        QByteArray Answer;
        if (DirectSend(ToCp1252(Command + "\n"), &Answer))
            LogLine(FromCp1252(Answer));
    }
    // Reached on both channels, also when the conditions above kept the command from being sent.
    LogLine(Command);
}

void TForm5::Button3Click() {
    ApplySelection(Values, {ComboBox1->currentIndex(), RadioGroup1->ItemIndex(),
                            RadioGroup2->ItemIndex(), RadioGroup3->ItemIndex()});
    BuildConfigCommands(CONFIGCMD, Values, ComboBox1->currentText());
    // Set after BuildConfigCommands, so that filling the list cannot overwrite this entry.
    CONFIGCMD[CONFIG_IDN_ENTRY] = QStringLiteral("*idn?\n");
    CONFIG_CNT_STOP = CONFIG_SEND_LAST;
    // Timer1Timer raises the count before it sends, so the first command sent is entry 1, not
    // entry 0. Pressing the button during a download starts it over, as start() restarts a running
    // timer.
    CONFIG_CNT = 0;
    Timer1->start();
}

void TForm5::Timer1Timer() {
    // A tick with nothing left to send (the timer started by hand) ends it.
    if (CONFIG_CNT < 0 || CONFIG_CNT >= CONFIG_CNT_STOP || CONFIG_CNT_STOP >= CONFIG_LIST_SIZE) {
        Timer1->stop();
        return;
    }
    // The check above leaves CONFIG_CNT below CONFIG_CNT_STOP and that below CONFIG_LIST_SIZE, so
    // the raised index stays below the list size too. With a stop of 3, entries 1, 2 and 3 go out
    // about 1.2, 2.4 and 3.6 s after the start, and the third tick stops the timer.
    ++CONFIG_CNT;
    const QString& Command = CONFIGCMD[static_cast<std::size_t>(CONFIG_CNT)];
    // Only over the serial port, whatever the channel kind.
    if (COMMAND_PORT && COMMAND_PORT->Open())
        COMMAND_PORT->SendStr(ToCp1252(Command));
    LogLine(Command);
    if (CONFIG_CNT == CONFIG_CNT_STOP) {
        Timer1->stop();
        LogLine(QStringLiteral("Transfer done!"));
    }
}

void TForm5::SaveLogButtonClick() {
    // The name comes back empty when the operator cancels; nothing is written then.
    const QString FileName =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Log"), QString(),
                                     QStringLiteral("Text files (*.txt);;All files (*)"));
    if (!FileName.isEmpty())
        SaveLog(WithDefaultSuffix(FileName, QStringLiteral("txt")));
}

void TForm5::SaveLog(const QString& FileName) const {
    // toPlainText puts LF between lines and none after the last. The final CR LF is added after
    // the replacement, which would otherwise turn it into CR CR LF. "a\nb" becomes "a\r\nb\r\n";
    // an empty log gives an empty text.
    QString Text = Memo1->toPlainText();
    Text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!Text.isEmpty())
        Text += QStringLiteral("\r\n");
    WriteFileAtomically(FileName, ToCp1252(Text));
}
