// The main window's start-up, end and menu.
#include "mainwindow.h"

#include "setpointcommands.h"

#include "aboutwindow.h"
#include "answerdecoder.h"
#include "bigmeasureswindow.h"
#include "comport.h"
#include "controlspanel.h"
#include "conversions.h"
#include "deviceinfowindow.h"
#include "gpiblink.h"
#include "guard.h"
#include "historywindow.h"
#include "ioconfigdialog.h"
#include "runhistory.h"
#include "recordingcontrol.h"
#include "sequencewindow.h"
#include "seriallink.h"
#include "setpointspanel.h"
#include "settings.h"
#include "settingslocation.h"
#include "stateswindow.h"
#include "stationdialog.h"
#include "terminalwindow.h"
#include "testwindow.h"
#include "trendwindow.h"
#include "wavepanel.h"
#include "windowplace.h"
#include "windowplaces.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

template <class TWindow> void MainWindow::showModal(TWindow* window) {
    const std::unique_ptr<TWindow> owned(window);
    keepAboveStayOnTopWindows(window);
    placeOnParent(window);
    places_.restore(window);
    window->exec();
    places_.save(window);
}

void MainWindow::rememberPlacesIn(const QString& file) {
    places_ = WindowPlaces(file);
    places_.restore(this);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("mainWindow");
    setWindowTitle("TEZ-Control");
    recording = new RecordingControl(this, polling);
    buildLayout();
    buildMenu();

    pollTimer = new QTimer(this);
    pollTimer->setObjectName("pollTimer");
    pollTimer->setTimerType(Qt::PreciseTimer);
    pollTimer->setInterval(60);
    ipAutoTimer = new QTimer(this);
    ipAutoTimer->setObjectName("ipAutoTimer");
    ipAutoTimer->setInterval(200);
    sourcePort = &session_.serial().port();
    instrumentPort = &session_.instrument().port();

    setUpLinkHealth();
    connectHandlers();
    tezGuard([this] { startUp(); });
    showLinkStatus(idleLinkText());
}

MainWindow::~MainWindow() {
    pollTimer->stop();
    portWatchTimer->stop();
    ipAutoTimer->stop();
    // No answer, line or hang-up may reach a half-destroyed window.
    for (Link* link :
         std::initializer_list<Link*>{&session_.serial(), &session_.instrument(), &session_.gpib()})
        link->disconnect(this);
    session_.disconnect(this);
    delete terminal_;
    delete bigMeasures_;
}

void MainWindow::setClock(const Clock& clock) {
    clock_ = &clock;
    recording->setClock(clock);
}

BigMeasuresWindow* MainWindow::bigMeasures() const {
    return bigMeasures_;
}

TrendWindow* MainWindow::trend() const {
    return trend_;
}

void MainWindow::connectHandlers() {
    auto guardedCall = [this](void (MainWindow::*handler)()) {
        return guarded([this, handler] { (this->*handler)(); });
    };
    connect(quitButton_, &QPushButton::clicked, this, guardedCall(&MainWindow::quitClicked));
    using B = ControlsPanel::Button;
    const std::pair<B, void (MainWindow::*)()> controls[] = {
        {B::Connect, &MainWindow::connectClicked},
        {B::Disconnect, &MainWindow::disconnectClicked},
        {B::TurnOutputOn, &MainWindow::turnOutputOnClicked},
        {B::TurnOutputOff, &MainWindow::turnOutputOffClicked},
        {B::TurnAuxOff, &MainWindow::turnAuxOffClicked},
        {B::TurnAuxOn, &MainWindow::turnAuxOnClicked},
        {B::TurnPhaseOff, &MainWindow::turnPhaseOffClicked},
        {B::TurnPhaseOn, &MainWindow::turnPhaseOnClicked},
        {B::TurnIpAutoOff, &MainWindow::turnIpAutoOffClicked},
        {B::TurnIpAutoOn, &MainWindow::turnIpAutoOnClicked},
        {B::TurnOpt1On, &MainWindow::turnOpt1OnClicked},
        {B::TurnOpt1Off, &MainWindow::turnOpt1OffClicked},
        {B::SwitchToRangeX10, &MainWindow::switchToRangeX10Clicked},
        {B::SwitchToRangeX1, &MainWindow::switchToRangeX1Clicked},
        {B::ReleaseKeyPanel, &MainWindow::releaseKeyPanelClicked},
        {B::LockKeyPanel, &MainWindow::lockKeyPanelClicked},
        {B::IpClear, &MainWindow::ipClearClicked},
    };
    for (const auto& [button, handler] : controls)
        controls_->onClicked(button, guardedCall(handler));
    connect(wave_, &WavePanel::stopClicked, this, guardedCall(&MainWindow::waveStopClicked));
    connect(wave_, &WavePanel::onceClicked, this, guardedCall(&MainWindow::waveOnceClicked));
    connect(wave_, &WavePanel::loopClicked, this, guardedCall(&MainWindow::waveLoopClicked));
    connect(setpoints_, &SetpointsPanel::refreshClicked, this,
            guardedCall(&MainWindow::refreshClicked));
    connect(pollTimer, &QTimer::timeout, this, [this] {
        // While a tick's error message is open, later ticks are skipped
        // rather than stacking one message per tick; so are ticks already
        // due when a tick lost the link.
        if (tickRunning_ || !pollTimer->isActive())
            return;
        // A late tick restarts the timer from now: the precise timer would
        // otherwise catch up with an early one.
        const std::int64_t now = clock_->monotonicMs();
        if (PollingCycle::tickLate(lastTickMs_, now))
            pollTimer->start();
        lastTickMs_ = now;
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
    connectLinks();
}

void MainWindow::connectLinks() {
    // Errors while a line is shown are dropped with it, as the port's data
    // handler drops them.
    connect(&session_.serial(), &Link::lineArrived, this, [this](const QByteArray& line) {
        try {
            lineArrived(line, false);
        } catch (const std::exception&) {
        }
    });
    connect(&session_.instrument(), &Link::lineArrived, this, [this](const QByteArray& line) {
        try {
            lineArrived(line, true);
        } catch (const std::exception&) {
        }
    });
    connect(&session_.serial(), &Link::hungUp, this, guarded([this] { sourceHungUp(); }));
    // An overlong line is dropped by the link: the transcript says so.
    for (Link* link : {&session_.serial(), &session_.instrument()})
        connect(link, &Link::lineDropped, this, [this](const QString& why) {
            if (terminal_)
                terminal_->logLine("# " + why);
        });
    connect(&session_.serial(), &SerialLink::deviceChanged, this,
            [this](const QString& text) { sourceDeviceChanged(text); });
    connect(&session_, &Session::diagnostic, this,
            [this](const QString& line) { addDiagnostic(line); });
    connect(&session_.gpib(), &GpibLink::openDone, this, [this] {
        // The open's diagnostics have arrived before this.
        diagnosticsSeen_ = static_cast<int>(diagnostics_.size());
        if (terminal_)
            terminal_->errBox->clear();
    });
}

void MainWindow::startUp() {
    if (!terminal_)
        terminal_ = new TerminalWindow(session_);
    terminal_->sendConfigButton->setEnabled(false);
    terminal_->sendConfigButton->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{
             terminal_->voltageOptionGroup, terminal_->frequencyOptionGroup,
             terminal_->hardwareOptionGroup, terminal_->modelCombo})
        w->hide();

    subtitleLabel_->hide();

    session_.probeGpib();
    polling.reset();

    showStartLayout();
    showOnePhaseLayout();

    // An unreadable settings file must not leave the window half set up.
    tezGuard([this] {
        const QString note = session_.loadSettings();
        if (!note.isEmpty())
            terminal_->logLine(note);
    });
    loadStation();
    session_.identity.identification = QStringLiteral("Disconnected");

    controls_->showToggle(ControlsPanel::Toggle::Connection, false);
    connected = false;
    controls_->showToggle(ControlsPanel::Toggle::IpAuto, false);
    // Shown once the source reports the option.
    controls_->hideToggle(ControlsPanel::Toggle::Range);
    controls_->hideToggle(ControlsPanel::Toggle::Opt1);

    tezGuard([this] { detectPorts(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    tezGuard([this] { shutDown(); });
    event->accept();
}

void MainWindow::shutDown() {
    pollTimer->stop();
    portWatchTimer->stop();
    session_.command().close();
    session_.serial().close();
    session_.instrument().close();
    places_.save(this);
    for (QWidget* w : std::initializer_list<QWidget*>{terminal_, bigMeasures_, trend_})
        if (w)
            places_.save(w);
    session_.settingsLocation.save(session_.settings);
}

void MainWindow::quitClicked() {
    pollTimer->stop();
    session_.command().release();
    close();
}

void MainWindow::testAutomationTriggered() {
    disconnectClicked();
    showModal(new TestWindow(session_, this, &testRunState_));
}

void MainWindow::historyTriggered() {
    showModal(new HistoryWindow(historyPlace(session_.station), this));
}

void MainWindow::sequenceTableTriggered() {
    disconnectClicked();
    showModal(new SequenceWindow(session_, sequenceAnchors_, this));
}

IoDialogHost MainWindow::ioDialogHost() {
    // No listers: the dialog probes the ports and lists the devices Qt finds.
    return {[this](const QString& text) { log(text); }, [this] { showDisconnected(); }, {}, {}};
}

void MainWindow::ioConfigTriggered() {
    disconnectClicked();
    showModal(new IoConfigDialog(session_, ioDialogHost(), this));
    // The dialog may have changed the port or the transport.
    showLinkStatus(idleLinkText());
}

void MainWindow::stationTriggered() {
    // The dialog changes no link: polling goes on while it is open.
    showModal(new StationDialog(session_, this));
}

void MainWindow::showDisconnected() {
    pollTimer->stop();
    portWatchTimer->stop();
    showValuesStale(true);
    recording->pollingStopped();
    session_.identity.identification = QStringLiteral("Disconnected");
    controls_->showToggle(ControlsPanel::Toggle::Connection, false);
}

void MainWindow::statesTriggered() {
    auto* states = new StatesWindow(session_, this);
    if (connected)
        for (QWidget* w :
             std::initializer_list<QWidget*>{states->recallStateButton, states->saveStateButton,
                                             states->recallState0Button, states->stateNumberEdit})
            w->setEnabled(true);
    showModal(states);
}

void MainWindow::deviceInfoTriggered() {
    showModal(new DeviceInfoWindow(session_.identity, this));
}

void MainWindow::aboutTriggered() {
    showModal(new AboutWindow(this));
}

void MainWindow::terminalTriggered() {
    if (!terminal_->isVisible())
        places_.restore(terminal_);
    terminal_->show();
    terminal_->raise();
}

void MainWindow::bigMeasuresTriggered() {
    const bool opening = !bigMeasures_ || !bigMeasures_->isVisible();
    if (!bigMeasures_)
        bigMeasures_ = new BigMeasuresWindow;
    bigMeasures_->show();
    bigMeasures_->fitToContent();
    if (opening)
        places_.restore(bigMeasures_);
}

void MainWindow::trendTriggered() {
    const bool opening = !trend_ || !trend_->isVisible();
    if (!trend_)
        trend_ = new TrendWindow(*recording, this);
    trend_->show();
    keepInsideScreen(trend_);
    if (opening)
        places_.restore(trend_);
    trend_->raise();
}
