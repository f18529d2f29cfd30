// The main window's start-up, end and menu.
#include "mainwindow.h"

#include "setpointcommands.h"

#include "aboutwindow.h"
#include "answerdecoder.h"
#include "appglobals.h"
#include "bigmeasureswindow.h"
#include "channel.h"
#include "comport.h"
#include "conversions.h"
#include "deviceinfowindow.h"
#include "gpibchannel.h"
#include "gpibqueue.h"
#include "guard.h"
#include "identity.h"
#include "ioconfigdialog.h"
#include "recordingcontrol.h"
#include "sequencewindow.h"
#include "settings.h"
#include "settingslocation.h"
#include "stateswindow.h"
#include "terminalwindow.h"
#include "testwindow.h"
#include "trendwindow.h"
#include "windowplace.h"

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

MainWindow* mainWindow = nullptr;

namespace {

// Opens a window modally the way every menu entry does: create it when the
// instance global holds none, show it, release it and empty the global.
template <class TWindow, class TCreate> void showReleased(TWindow*& instance, TCreate create) {
    if (!instance)
        instance = create();
    keepAboveStayOnTopWindows(instance);
    placeOnParent(instance);
    instance->exec();
    delete instance;
    instance = nullptr;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    mainWindow = this;
    setObjectName("mainWindow");
    setWindowTitle("TEZ-Control");
    recording = new RecordingControl(this);
    buildLayout();
    buildMenu();

    pollTimer = new QTimer(this);
    pollTimer->setObjectName("pollTimer");
    pollTimer->setTimerType(Qt::PreciseTimer);
    pollTimer->setInterval(60);
    ipAutoTimer = new QTimer(this);
    ipAutoTimer->setObjectName("ipAutoTimer");
    ipAutoTimer->setInterval(200);
    sourcePort = new ComPort(this);
    sourcePort->setObjectName("sourcePort");
    instrumentPort = new ComPort(this);
    instrumentPort->setObjectName("instrumentPort");
    COMMAND_PORT = sourcePort;
    INSTRUMENT_PORT = instrumentPort;

    gpibQueue_ = std::make_unique<GpibQueue>();
    setUpLinkHealth();
    connectHandlers();
    tezGuard([this] { startUp(); });
    showLinkStatus(idleLinkText());
}

MainWindow::~MainWindow() {
    pollTimer->stop();
    portWatchTimer->stop();
    sourcePort->setOnError({});
    // Lets the posted GPIB calls finish; their results are dropped.
    gpibQueue_.reset();
    ipAutoTimer->stop();
    // Close the ports first: no answer may reach a half-destroyed window.
    for (ComPort* port : {sourcePort, instrumentPort}) {
        port->setOnDataAvailable({});
        delete port;
    }
    COMMAND_PORT = nullptr;
    INSTRUMENT_PORT = nullptr;
    if (mainWindow == this)
        mainWindow = nullptr;
}

void MainWindow::connectHandlers() {
    auto on = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                guarded([this, handler] { (this->*handler)(); }));
    };
    on(quitButton, &MainWindow::quitClicked);
    on(connectButton, &MainWindow::connectClicked);
    on(disconnectButton, &MainWindow::disconnectClicked);
    on(outputOffButton, &MainWindow::turnOutputOnClicked);
    on(outputOnButton, &MainWindow::turnOutputOffClicked);
    on(auxOnButton, &MainWindow::turnAuxOffClicked);
    on(auxOffButton, &MainWindow::turnAuxOnClicked);
    on(phaseOnButton, &MainWindow::turnPhaseOffClicked);
    on(phaseOffButton, &MainWindow::turnPhaseOnClicked);
    on(ipAutoOnButton, &MainWindow::turnIpAutoOffClicked);
    on(ipAutoOffButton, &MainWindow::turnIpAutoOnClicked);
    on(waveStopButton, &MainWindow::waveStopClicked);
    on(waveOnceButton, &MainWindow::waveOnceClicked);
    on(waveLoopButton, &MainWindow::waveLoopClicked);
    on(opt1OffButton, &MainWindow::turnOpt1OnClicked);
    on(opt1OnButton, &MainWindow::turnOpt1OffClicked);
    on(rangeX1Button, &MainWindow::switchToRangeX10Clicked);
    on(rangeX10Button, &MainWindow::switchToRangeX1Clicked);
    on(keyPanelReleaseButton, &MainWindow::releaseKeyPanelClicked);
    on(keyPanelLockButton, &MainWindow::lockKeyPanelClicked);
    on(refreshButton, &MainWindow::refreshClicked);
    on(ipClearButton, &MainWindow::ipClearClicked);
    connect(pollTimer, &QTimer::timeout, this, [this] {
        // While a tick's error message is open, later ticks are skipped
        // rather than stacking one message per tick; so are ticks already
        // due when a tick lost the link.
        if (tickRunning_ || !pollTimer->isActive())
            return;
        tickRunning_ = true;
        tezGuard([this] { pollTick(); });
        tickRunning_ = false;
    });
    connect(ipAutoTimer, &QTimer::timeout, this, guarded([this] { ipAutoTick(); }));
    for (const SetpointField& f : SETPOINT_FIELDS) {
        QLineEdit* edit = field(f.field);
        connect(edit, &QLineEdit::returnPressed, this,
                guarded([this, edit] { setpointKeyDown(edit, 13); }));
    }
    // Errors inside a data handler are the port component's to drop.
    sourcePort->setOnDataAvailable([this](ComPort*) { sourceDataAvailable(); });
    instrumentPort->setOnDataAvailable([this](ComPort*) { instrumentDataAvailable(); });
}

void MainWindow::startUp() {
    if (!terminalWindow)
        terminalWindow = new TerminalWindow;
    terminalWindow->sendConfigButton->setEnabled(false);
    terminalWindow->sendConfigButton->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{
             terminalWindow->voltageOptionGroup, terminalWindow->frequencyOptionGroup,
             terminalWindow->hardwareOptionGroup, terminalWindow->modelCombo})
        w->hide();

    subtitleLabel->hide();

    GPIB_DLL = probeGpibLibrary();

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

    showStartLayout();
    showOnePhaseLayout();

    FILE_PATH = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/");
    DATE_STR = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);

    GPIB_NAME = QStringLiteral("Device 1");
    PORT_STR = QStringLiteral("2");
    // An unreadable settings file must not leave the window half set up.
    tezGuard([] {
        const QString note = INI_LOAD(locateSettingsFile());
        if (!note.isEmpty())
            terminalWindow->logLine(note);
    });

    SERIAL = IO_TYPE == 0;
    DEVICENAME = GPIB_NAME;
    ID_STR = QStringLiteral("Disconnected");

    connectButton->show();
    disconnectButton->hide();
    ISCONNECTED = false;
    ipAutoOnButton->hide();
    ipAutoOffButton->show();
    for (QPushButton* b : {rangeX1Button, rangeX10Button, opt1OffButton, opt1OnButton})
        b->hide();

    configurePorts();
    tezGuard([this] { detectPorts(); });

    reset();
}

void MainWindow::configurePorts() {
    sourcePort->setPort(strToInt(PORT_STR));
    sourcePort->setBaudrate(19200);
    sourcePort->setLineEnd("\r\n");
    sourcePort->setLineMode(true);
    instrumentPort->setPort(3);
    instrumentPort->setBaudrate(19200);
    instrumentPort->setLineEnd("\r\n");
    instrumentPort->setLineMode(true);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    tezGuard([this] { shutDown(); });
    event->accept();
}

void MainWindow::shutDown() {
    pollTimer->stop();
    portWatchTimer->stop();
    if (!SERIAL)
        postGpibNewDevice();
    sourcePort->setOpen(false);
    instrumentPort->setOpen(false);
    saveSettings();
}

void MainWindow::quitClicked() {
    pollTimer->stop();
    if (!SERIAL)
        postGpibRelease();
    close();
}

void MainWindow::testAutomationTriggered() {
    disconnectClicked();
    showReleased(testWindow, [this] { return new TestWindow(this, nullptr, &testRunState_); });
}

void MainWindow::sequenceTableTriggered() {
    disconnectClicked();
    showReleased(sequenceWindow, [this] { return new SequenceWindow(this); });
}

IoDialogHost MainWindow::ioDialogHost() {
    // No device lister: the dialog lists the serial devices Qt finds.
    return {[this](const QString& text) { log(text); }, [this] { showDisconnected(); }, {}};
}

void MainWindow::ioConfigTriggered() {
    disconnectClicked();
    showReleased(ioConfigDialog, [this] { return new IoConfigDialog(ioDialogHost(), this); });
}

void MainWindow::showDisconnected() {
    pollTimer->stop();
    portWatchTimer->stop();
    showValuesStale(true);
    recording->pollingStopped();
    ID_STR = QStringLiteral("Disconnected");
    connectButton->show();
    disconnectButton->hide();
}

void MainWindow::statesTriggered() {
    if (!statesWindow)
        statesWindow = new StatesWindow(this);
    if (ISCONNECTED)
        for (QWidget* w : std::initializer_list<QWidget*>{
                 statesWindow->recallStateButton, statesWindow->saveStateButton,
                 statesWindow->recallState0Button, statesWindow->stateNumberEdit})
            w->setEnabled(true);
    showReleased(statesWindow, [this] { return new StatesWindow(this); });
}

void MainWindow::deviceInfoTriggered() {
    showReleased(deviceInfoWindow, [this] { return new DeviceInfoWindow(this); });
}

void MainWindow::aboutTriggered() {
    showReleased(aboutWindow, [this] { return new AboutWindow(this); });
}

void MainWindow::terminalTriggered() {
    terminalWindow->show();
    terminalWindow->raise();
}

void MainWindow::bigMeasuresTriggered() {
    if (!bigMeasuresWindow)
        bigMeasuresWindow = new BigMeasuresWindow;
    bigMeasuresWindow->show();
    bigMeasuresWindow->fitToContent();
}

void MainWindow::trendTriggered() {
    if (!trendWindow)
        new TrendWindow(*recording, this);
    trendWindow->show();
    trendWindow->raise();
}
