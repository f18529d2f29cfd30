// The main window's start-up, end and menu.
#include "tform1.h"

#include "answerdecoder.h"
#include "appglobals.h"
#include "channel.h"
#include "conversions.h"
#include "gpibchannel.h"
#include "guard.h"
#include "identity.h"
#include "settings.h"
#include "tezcomport.h"
#include "tform10.h"
#include "tform2.h"
#include "tform3.h"
#include "tform4.h"
#include "tform5.h"
#include "tform6.h"
#include "tform9.h"
#include "tform91.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

// FormCreate loads this file and FormClose saves it under the same name, so what one run leaves
// behind is what the next run starts from.
const QString SETTINGS_FILE = QStringLiteral("TEZCON.cfg");

// Opens a window modally the way every menu entry does: create it when the
// instance global holds none, show it, release it and empty the global.
template <class TWindow, class TCreate> void ShowReleased(TWindow*& Instance, TCreate Create) {
    // A caller may fill the global beforehand, as States1Click does to adjust its window; Create
    // is then skipped and the prepared window is shown.
    if (!Instance)
        Instance = Create();
    Instance->exec();
    // exec() returns only once the window is closed, so nothing is being shown when it is deleted.
    // Instance is a reference, so clearing it empties the global itself and the next call builds a
    // fresh window.
    delete Instance;
    Instance = nullptr;
}

} // namespace

// The order matters: the layout creates the buttons and fields that ConnectHandlers wires, and the
// timers and ports must exist before FormCreate configures them.
TForm1::TForm1(QWidget* Parent) : QMainWindow(Parent) {
    Form1 = this;
    setObjectName("Form1");
    setWindowTitle("TEZ-Control");
    BuildLayout();
    BuildMenu();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(60);
    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(200);
    TezComPort1 = new TTezComPort(this);
    TezComPort1->setObjectName("TezComPort1");
    TezComPort2 = new TTezComPort(this);
    TezComPort2->setObjectName("TezComPort2");
    // These globals are only aliases. The window owns both ports, and the destructor resets the
    // globals when it deletes them.
    COMMAND_PORT = TezComPort1;
    INSTRUMENT_PORT = TezComPort2;

    ConnectHandlers();
    TezGuard([this] { FormCreate(); });
}

TForm1::~TForm1() {
    Timer1->stop();
    Timer3->stop();
    // Close the ports first: no answer may reach a half-destroyed window.
    for (TTezComPort* Port : {TezComPort1, TezComPort2}) {
        // The data handlers capture this window, so each is emptied before its port is closed
        // down.
        Port->SetOnDataAvailable({});
        // Deleting a child here also removes it from the window's child list, so QObject's own
        // clean-up does not delete it a second time.
        delete Port;
    }
    COMMAND_PORT = nullptr;
    INSTRUMENT_PORT = nullptr;
    // The global is cleared only if it still points to this window; a later instance would keep
    // its entry.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ConnectHandlers() {
    // Turns a member function into a guarded click handler, so an error in any button's code goes
    // through the same guard as the rest of the window.
    auto On = [this](QPushButton* Button, void (TForm1::*Handler)()) {
        connect(Button, &QPushButton::clicked, this,
                Guarded([this, Handler] { (this->*Handler)(); }));
    };
    On(Button20, &TForm1::Button20Click);
    On(BitBtn7, &TForm1::BitBtn7Click);
    On(BitBtn8, &TForm1::BitBtn8Click);
    On(BitBtn1, &TForm1::BitBtn1Click);
    On(BitBtn2, &TForm1::BitBtn2Click);
    On(BitBtn3, &TForm1::BitBtn3Click);
    On(BitBtn4, &TForm1::BitBtn4Click);
    On(BitBtn5, &TForm1::BitBtn5Click);
    On(BitBtn6, &TForm1::BitBtn6Click);
    On(BitBtn9, &TForm1::BitBtn9Click);
    On(BitBtn10, &TForm1::BitBtn10Click);
    On(BitBtn17, &TForm1::BitBtn17Click);
    On(BitBtn18, &TForm1::BitBtn18Click);
    On(BitBtn19, &TForm1::BitBtn19Click);
    On(BitBtn20, &TForm1::BitBtn20Click);
    On(BitBtn21, &TForm1::BitBtn21Click);
    On(BitBtn22, &TForm1::Button5Click);
    On(BitBtn23, &TForm1::Button6Click);
    On(Button1, &TForm1::Button1Click);
    On(Button2, &TForm1::Button2Click);
    On(Button3, &TForm1::Button3Click);
    On(Button16, &TForm1::Button16Click);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // While a tick's error message is open, later ticks are skipped
        // rather than stacking one message per tick.
        if (FTickRunning)
            return;
        // An open message box runs its own event loop, in which the timer keeps firing; this flag
        // is what stops those ticks from re-entering Timer1Timer.
        FTickRunning = true;
        TezGuard([this] { Timer1Timer(); });
        FTickRunning = false;
    });
    connect(Timer3, &QTimer::timeout, this, Guarded([this] { Timer3Timer(); }));
    // FFields was filled by BuildLayout, so this covers the setpoint, gain and wave number fields.
    // The measured fields are in it too, but they take no focus and so get no Enter key.
    for (QLineEdit* Edit : std::as_const(FFields))
        connect(Edit, &QLineEdit::returnPressed, this,
                Guarded([this, Edit] { SetpointKeyDown(Edit, 13); }));
    // Errors inside a data handler are the port component's to drop.
    TezComPort1->SetOnDataAvailable([this](TTezComPort*) { TezComPort1DataAvailable(); });
    TezComPort2->SetOnDataAvailable([this](TTezComPort*) { TezComPort2DataAvailable(); });
}

// Sets defaults first, then loads the settings file over them, and only then derives SERIAL,
// DEVICENAME and the port set-up. Moving the load further down would leave those derived values at
// the defaults.
void TForm1::FormCreate() {
    // The terminal window is created here and not on demand: Terminal1Click shows it without
    // testing for null.
    if (!Form5)
        Form5 = new TForm5;
    Form5->Button3->setEnabled(false);
    Form5->Button3->hide();
    for (QWidget* W : std::initializer_list<QWidget*>{Form5->RadioGroup1, Form5->RadioGroup2,
                                                      Form5->RadioGroup3, Form5->ComboBox1})
        W->hide();

    Label38->hide();

    GPIB_DLL = ProbeGpibLibrary();

    GPIBCALLINPROGRESS = false;
    DEVHANDLE = 0;
    IO_TYPE = 0;
    DO_TIME_CMD = false;
    DO_IPCLR_CMD = false;
    MEAS_START = 0;
    MEAS_END = 27;
    PARA_END = 63;
    AUTO_DISCONNECT = false;
    THREE_PHASE_MARKER = QStringLiteral("3P");

    SET_START_DISPLAY();
    SET_ONE_PHASE_DISPLAY();

    // The trailing slash is added before the conversion, so the path ends in the platform's own
    // separator and a file name can be appended directly.
    FILE_PATH = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/");
    DATE_STR = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);

    GPIB_NAME = QStringLiteral("Device 1");
    PORT_STR = QStringLiteral("2");
    // An unreadable settings file must not leave the window half set up.
    TezGuard([] { INI_LOAD(SETTINGS_FILE); });

    // Link type 0 is the serial one. This reads IO_TYPE after the load, so a stored link type
    // decides it.
    SERIAL = IO_TYPE == 0;
    DEVICENAME = GPIB_NAME;
    ID_STR = QStringLiteral("Disconnected");

    // BitBtn7 is the "Connection OFF" face of the pair and the one that connects when clicked, so
    // it is the one to show at start.
    BitBtn7->show();
    BitBtn8->hide();
    ISCONNECTED = false;
    BitBtn9->hide();
    BitBtn10->show();
    for (QPushButton* B : {BitBtn22, BitBtn23, BitBtn20, BitBtn21})
        B->hide();

    ConfigurePorts();
    // Guarded on its own, so that a failed port search does not keep Reset() from running.
    TezGuard([this] { DetectPorts(); });

    Reset();
}

// The command port's number comes from PORT_STR, so this must follow the settings load; the
// instrument port is fixed at 3. Both exchange lines ended by CR LF at 19200 baud.
void TForm1::ConfigurePorts() {
    TezComPort1->SetPort(StrToInt(PORT_STR));
    TezComPort1->SetBaudrate(19200);
    TezComPort1->SetLineEnd("\r\n");
    TezComPort1->SetLineMode(true);
    TezComPort2->SetPort(3);
    TezComPort2->SetBaudrate(19200);
    TezComPort2->SetLineEnd("\r\n");
    TezComPort2->SetLineMode(true);
}

// The event is accepted after the guarded call, so an error while saving or closing ports does not
// keep the window open.
void TForm1::closeEvent(QCloseEvent* Event) {
    TezGuard([this] { FormClose(); });
    Event->accept();
}

// Polling stops before the ports close, so no tick can use a closed port. Saving comes last, when
// the ports are already shut.
void TForm1::FormClose() {
    Timer1->stop();
    TezComPort1->SetOpen(false);
    TezComPort2->SetOpen(false);
    INI_SAVE(SETTINGS_FILE);
}

// The GPIB device is released here, ahead of close(), which leads through closeEvent to FormClose.
// Stopping Timer1 a second time there does no harm.
void TForm1::Button20Click() {
    Timer1->stop();
    if (!SERIAL)
        ReleaseGpibDevice();
    close();
}

void TForm1::Start1Click() {
    BitBtn8Click();
    ShowReleased(Form6, [this] { return new TForm6(this); });
}

void TForm1::able1Click() {
    BitBtn8Click();
}

// Hands the dialog two callbacks instead of the window itself. Both capture this window, so they
// may be used only while it lives.
TIoDialogHost TForm1::IoDialogHost() {
    return {[this](const QString& Text) { Log(Text); }, [this] { ShowDisconnected(); }};
}

void TForm1::IO1Click() {
    BitBtn8Click();
    ShowReleased(Form4, [this] { return new TForm4(IoDialogHost(), this); });
}

void TForm1::ShowDisconnected() {
    Timer1->stop();
    ID_STR = QStringLiteral("Disconnected");
    BitBtn7->show();
    BitBtn8->hide();
}

// Form9 is created ahead of ShowReleased because its controls have to be enabled before exec()
// blocks.
void TForm1::States1Click() {
    if (!Form9)
        Form9 = new TForm9(this);
    if (ISCONNECTED)
        for (QWidget* W : std::initializer_list<QWidget*>{Form9->Button1, Form9->Button4,
                                                          Form9->Button18, Form9->Edit3})
            W->setEnabled(true);
    ShowReleased(Form9, [this] { return new TForm9(this); });
}

void TForm1::Device1Click() {
    ShowReleased(Form3, [this] { return new TForm3(this); });
}

void TForm1::About1Click() {
    ShowReleased(Form91, [this] { return new TForm91(this); });
}

void TForm1::Terminal1Click() {
    Form5->show();
    Form5->raise();
}

// Shown without blocking and kept in Form10 afterwards, unlike the windows that go through
// ShowReleased. The size is fitted after show().
void TForm1::MeasuresBig1Click() {
    if (!Form10)
        Form10 = new TForm10;
    Form10->show();
    Form10->FormFit();
}
