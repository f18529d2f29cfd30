/*
 * Builds a dialog whose handlers write straight into shared settings such as IO_TYPE, PORT_STR,
 * GPIB_ADDR and GPIB_NAME. The constructor lays out the widgets, then fills them from those
 * settings; from then on the radio, combo and key handlers update the settings and, for port and
 * rate, the open command port. Button2Click applies the chosen link, calls NewDevice and saves, in
 * that order. COMMAND_PORT may be null, so it is tested before each use.
 */
#include "tform4.h"

#include "channel.h"
#include "conversions.h"
#include "guard.h"
#include "identity.h"
#include "portnames.h"
#include "settings.h"
#include "tezcomport.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

TForm4* Form4 = nullptr;

namespace {
// A bare name: Button2Click resolves it against the current directory, so the file follows the
// working directory.
constexpr const char* SettingsFile = "TEZCON.cfg";
constexpr int EnterKey = Qt::Key_Return;

// Parent owns the box. It has to be editable because FormCreate shows values through setEditText,
// some of them in boxes with an empty list.
QComboBox* NewCombo(QWidget* Parent, const char* Name, bool Enabled) {
    auto* Box = new QComboBox(Parent);
    Box->setObjectName(Name);
    Box->setEditable(true);
    Box->setEnabled(Enabled);
    Box->setMinimumWidth(110);
    return Box;
}
} // namespace

// The widgets must exist before FormCreate fills them, so BuildLayout comes first.
TForm4::TForm4(TIoDialogHost Host, QWidget* Parent) : QDialog(Parent), FHost(std::move(Host)) {
    setObjectName("Form4");
    setWindowTitle("I/O Configuration");
    BuildLayout();
    TezGuard([this] { FormCreate(); });
}

void TForm4::BuildLayout() {
    RadioGroup1 = new QGroupBox("IO Type", this);
    RadioGroup1->setObjectName("RadioGroup1");
    auto* RadioLayout = new QVBoxLayout(RadioGroup1);
    const char* Captions[3] = {"Serial", "GPIB Device Name", "GPIB Address"};
    for (int I = 0; I < 3; ++I) {
        RadioButtons[I] = new QRadioButton(Captions[I], RadioGroup1);
        RadioButtons[I]->setObjectName(QString("RadioGroup1Item%1").arg(I));
        RadioLayout->addWidget(RadioButtons[I]);
        // clicked is not emitted by setChecked, so the preselection in FormCreate does not run
        // RadioGroup1Click.
        connect(RadioButtons[I], &QRadioButton::clicked, this,
                Guarded([this] { RadioGroup1Click(); }));
    }

    Label1 = new QLabel("Serial I/O", this);
    Label1->setObjectName("Label1");
    ComboBox1 = NewCombo(this, "ComboBox1", true);
    ComboBox2 = NewCombo(this, "ComboBox2", true);
    // These three only display fixed settings; ApplyEnabledStates leaves them disabled.
    ComboBox3 = NewCombo(this, "ComboBox3", false);
    ComboBox4 = NewCombo(this, "ComboBox4", false);
    ComboBox5 = NewCombo(this, "ComboBox5", false);
    auto* Serial = new QFormLayout;
    Serial->addRow(Label1);
    Serial->addRow("Port:", ComboBox1);
    Serial->addRow("Baud:", ComboBox2);
    Serial->addRow("Databits:", ComboBox3);
    Serial->addRow("Parity:", ComboBox4);
    Serial->addRow("Stopbits:", ComboBox5);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    // The filter lets the dialog see Enter in these fields before the fields handle it themselves.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    auto* Gpib = new QFormLayout;
    Gpib->addRow(new QLabel("GPIB", this));
    Gpib->addRow("Address:", Edit1);
    Gpib->addRow("Device Name:", Edit2);

    Button2 = new QPushButton("OK", this);
    Button2->setObjectName("Button2");
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    // Push buttons in a QDialog are auto-default, so without this Enter in Edit1 or Edit2 would
    // also click a button instead of just storing the field.
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);

    auto* Columns = new QHBoxLayout;
    auto* Left = new QVBoxLayout;
    Left->addWidget(RadioGroup1);
    Left->addLayout(Gpib);
    Left->addStretch();
    Columns->addLayout(Left);
    Columns->addLayout(Serial);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(Button2);
    Buttons->addWidget(Button1);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Columns);
    Main->addLayout(Buttons);
    setMinimumSize(370, 230);

    // Only a choice from the list changes port or rate; typing does not.
    connect(ComboBox1, &QComboBox::activated, this, Guarded([this] { ComboBox1Select(); }));
    connect(ComboBox2, &QComboBox::activated, this, Guarded([this] { ComboBox2Select(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
}

// Loads the current settings into the widgets. Each list is cleared before it is filled, so a
// second call does not duplicate entries.
void TForm4::FormCreate() {
    ComboBox1->clear();
    for (const QString& Entry : PORTLIST) {
        ComboBox1->addItem("COM" + Entry);
        // count() - 1 is the entry just added; its tooltip shows the device path behind the COM
        // name.
        ComboBox1->setItemData(ComboBox1->count() - 1,
                               QDir::toNativeSeparators(TezPortDevicePath(Entry.toInt())),
                               Qt::ToolTipRole);
    }
    // At most three characters follow "COM", the same span ComboBox1Select cuts out again with
    // mid(3, 3).
    ComboBox1->setEditText("COM" + PORT_STR.left(3));

    ComboBox2->clear();
    ComboBox2->addItems({"9600", "19200", "38400", "57600", "115200"});
    ComboBox2->setEditText("19200");

    ComboBox3->clear();
    ComboBox3->setEditText("8");
    ComboBox4->clear();
    ComboBox4->setEditText("None");
    ComboBox5->clear();
    ComboBox5->setEditText("1");

    Edit1->setText(QString::number(GPIB_ADDR));
    Edit2->setText(GPIB_NAME);

    // Without GPIB_DLL only serial is possible, so a stored GPIB choice is overridden and the
    // group locked before the button is checked below.
    if (!GPIB_DLL) {
        IO_TYPE = 0;
        RadioGroup1->setEnabled(false);
    }
    // IO_TYPE is used as an index into three buttons, so a value outside 0 to 2 must not get
    // through.
    if (IO_TYPE >= 0 && IO_TYPE <= 2)
        RadioButtons[IO_TYPE]->setChecked(true);
    ApplyEnabledStates();
}

// At most one of the three fields is open for input, the one IO_TYPE uses; an IO_TYPE outside 0 to
// 2 disables them all. The baud box is not affected.
void TForm4::ApplyEnabledStates() {
    ComboBox1->setEnabled(IO_TYPE == 0);
    Edit1->setEnabled(IO_TYPE == 2);
    Edit2->setEnabled(IO_TYPE == 1);
}

// Only records the choice; the command port is not opened or closed until Button2Click.
void TForm4::RadioGroup1Click() {
    for (int I = 0; I < 3; ++I) {
        if (RadioButtons[I]->isChecked())
            IO_TYPE = I;
    }
    // SERIAL mirrors IO_TYPE and has to change together with it.
    SERIAL = IO_TYPE == 0;
    ApplyEnabledStates();
}

void TForm4::ComboBox1Select() {
    // Kept for the log line, since PORT_STR is overwritten next.
    const QString OldPort = PORT_STR;
    // Skips "COM" and takes up to three characters: "COM12" gives "12".
    PORT_STR = ComboBox1->currentText().mid(3, 3);
    // Both host callbacks are optional, and calling an empty std::function throws. Polling is
    // stopped here before the port is closed under it.
    if (FHost.ShowDisconnected)
        FHost.ShowDisconnected();
    if (FHost.Log)
        FHost.Log("COM" + OldPort + ": port closed");
    ReopenCommandPort(StrToInt(PORT_STR));
    if (FHost.Log)
        FHost.Log("COM" + PORT_STR + ": port opened");
}

void TForm4::ComboBox2Select() {
    // The text is converted before the port is touched, so a failed conversion cannot leave the
    // port closed.
    const std::int32_t Rate = StrToInt(ComboBox2->currentText());
    if (!COMMAND_PORT)
        return;
    // The rate is changed while the port is closed; the pause separates closing from opening
    // again.
    COMMAND_PORT->SetOpen(false);
    COMMAND_PORT->SetBaudrate(Rate);
    Delay(100);
    COMMAND_PORT->SetOpen(true);
}

// Closes, renumbers, waits and opens, in the same order as ComboBox2Select. Without a command port
// it does nothing.
void TForm4::ReopenCommandPort(std::int32_t Port) {
    if (!COMMAND_PORT)
        return;
    COMMAND_PORT->SetOpen(false);
    COMMAND_PORT->SetPort(Port);
    Delay(100);
    COMMAND_PORT->SetOpen(true);
}

// The address is stored on Enter only; text left without Enter is picked up by Button2Click when
// IO_TYPE is 2.
void TForm4::Edit1KeyDown(int Key) {
    if (Key == EnterKey)
        GPIB_ADDR = StrToInt(Edit1->text());
}

void TForm4::Edit2KeyDown(int Key) {
    if (Key == EnterKey) {
        GPIB_NAME = Edit2->text();
        // DEVICENAME repeats GPIB_NAME; Button2Click sets the pair in the same way.
        DEVICENAME = GPIB_NAME;
    }
}

void TForm4::Button2Click() {
    // The name is taken whatever the IO type, so an edit not finished with Enter still counts.
    GPIB_NAME = Edit2->text();
    DEVICENAME = GPIB_NAME;
    switch (IO_TYPE) {
    case 0:
        ReopenCommandPort(StrToInt(PORT_STR));
        break;
    case 1:
        // Both GPIB modes release the serial port.
        if (COMMAND_PORT)
            COMMAND_PORT->SetOpen(false);
        break;
    case 2:
        GPIB_ADDR = StrToInt(Edit1->text());
        if (COMMAND_PORT)
            COMMAND_PORT->SetOpen(false);
        break;
    default:
        break;
    }
    // Comes after the switch, so the link and its settings are already final here and in the save
    // that follows.
    NewDevice();
    INI_SAVE(QDir::current().absoluteFilePath(SettingsFile));
    accept();
}

// Closes without saving; settings already changed by the handlers keep their new values.
void TForm4::Button1Click() { reject(); }

// Runs the field's handler first and then passes the event on, so the line edit still receives the
// key.
bool TForm4::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress && (Watched == Edit1 || Watched == Edit2)) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        // The keypad's Enter has its own key code; mapping it to Return lets the handlers test for
        // one value.
        const int Normalised = Key == Qt::Key_Enter ? Qt::Key_Return : Key;
        if (Watched == Edit1)
            TezGuard([&] { Edit1KeyDown(Normalised); });
        else
            TezGuard([&] { Edit2KeyDown(Normalised); });
    }
    return QDialog::eventFilter(Watched, Event);
}

void TForm4::Delay(int MS) {
    QEventLoop Loop;
    // Loop is also the timer's context object, so the quit call cannot reach it after it is
    // destroyed.
    QTimer::singleShot(MS, &Loop, &QEventLoop::quit);
    Loop.exec();
}
