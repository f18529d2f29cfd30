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
#include "recordingcontrol.h"
#include "remoteserver.h"
#include "runhistory.h"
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
#include "windowbackend.h"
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

// Takes ownership of the window: it is deleted when exec() returns, or if a step before that
// throws, so callers pass a fresh object and must not touch it afterwards. restore() comes after
// placeOnParent(), which gives a remembered place the last word, and save() has to run while the
// window still exists.
template <class TWindow> void MainWindow::showModal(TWindow* window) {
    const std::unique_ptr<TWindow> owned(window);
    keepAboveStayOnTopWindows(window);
    placeOnParent(window);
    places_.restore(window);
    window->exec();
    places_.save(window);
}

// Replaces the whole store, so it belongs before show() and before any other window is opened;
// main() calls it once the default size is set, which lets a remembered place override that size.
void MainWindow::rememberPlacesIn(const QString& file) {
    places_ = WindowPlaces(file);
    places_.restore(this);
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(systemClock(), {}, parent) {}

MainWindow::MainWindow(const Clock& clock, Session::LineLinkFactory factory, QWidget* parent)
    : QMainWindow(parent), session_(clock, std::move(factory)), controller_(session_, model_) {
    setObjectName("mainWindow");
    setWindowTitle("TEZ-Control");
    recording = new RecordingControl(this, controller_);
    buildLayout();
    buildMenu();

    // Both timers belong to the controller; these pointers are aliases and must not be deleted.
    pollTimer = &controller_.pollTimer();
    portWatchTimer = &controller_.portWatchTimer();
    // Only prepared here, not started. While it runs, it ticks every 200 ms, five times a second.
    ipAutoTimer = new QTimer(this);
    ipAutoTimer->setObjectName("ipAutoTimer");
    ipAutoTimer->setInterval(200);
    // serialPort() and instrumentPort() can return null, in which case the pointer is left as it
    // was.
    if (SerialLink* port = session_.serialPort())
        sourcePort = &port->port();
    if (SerialLink* port = session_.instrumentPort())
        instrumentPort = &port->port();

    setUpLinkHealth();
    // Handlers and model are connected before startUp(), so signals raised during start-up already
    // reach the window.
    connectHandlers();
    connectModel();
    tezGuard([this] { startUp(); });
    // Comes after the guarded start-up, so the idle text is shown last, even when startUp() ended
    // early.
    showLinkStatus(controller_.link().idleText());
}

// The terminal and the big measures window are made without a parent, so Qt would not delete them
// with this window. trend_ is made with this window as its parent and needs no delete here.
// Deleting a null pointer is harmless if a window was never opened.
MainWindow::~MainWindow() {
    ipAutoTimer->stop();
    // No answer, line or hang-up may reach a half-destroyed window.
    controller_.disconnect(this);
    model_.disconnect(this);
    session_.gpib().disconnect(this);
    delete terminal_;
    delete bigMeasures_;
}

// Null until bigMeasuresTriggered() has made the window.
BigMeasuresWindow* MainWindow::bigMeasures() const {
    return bigMeasures_;
}

TrendWindow* MainWindow::trend() const {
    return trend_;
}

void MainWindow::connectHandlers() {
    // Turns a member function into a guarded slot, since an exception must not escape from a slot
    // into Qt's event loop.
    auto guardedCall = [this](void (MainWindow::*handler)()) {
        return guarded([this, handler] { (this->*handler)(); });
    };
    connect(quitButton_, &QPushButton::clicked, this, guardedCall(&MainWindow::quitClicked));
    using B = ControlsPanel::Button;
    // On and off are separate buttons with separate handlers. A button without a row here gets no
    // handler from the loop below.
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
    connect(ipAutoTimer, &QTimer::timeout, this, guarded([this] { ipAutoTick(); }));
    // Runs once, during construction, over the values the profile lists at that time. Enter in a
    // field is passed on as key code 13, the carriage return, so it takes the same path as a key
    // press.
    for (const ValueRef setting : controller_.profile().settableValues()) {
        QLineEdit* edit = field(setting);
        connect(edit, &QLineEdit::returnPressed, this,
                guarded([this, edit] { setpointKeyDown(edit, 13); }));
    }
    connectLinks();
}

void MainWindow::connectLinks() {
    // The terminal is made later, in startUp(), so lines that arrive before then are dropped
    // instead of reaching a null pointer.
    connect(&controller_, &SourceController::transcript, this, [this](const QString& line) {
        if (terminal_)
            terminal_->logLine(line);
    });
    connect(&controller_, &SourceController::note, this,
            [this](const QString& text) { showStatusNote(text); });
    connect(&controller_, &SourceController::linkTextChanged, this,
            [this](const QString& text) { showLinkStatus(text); });
    // The toggle follows what the controller reports, not the click, so it also changes when
    // something other than the button alters the connection.
    connect(&controller_, &SourceController::connectionChanged, this,
            [this](bool on) { controls_->showToggle(ControlsPanel::Toggle::Connection, on); });
    connect(&controller_, &SourceController::pollingStopped, this,
            [this] { showValuesStale(true); });
    connect(&session_.gpib(), &GpibLink::openDone, this, [this] {
        if (terminal_)
            terminal_->errBox->clear();
    });
}

// The terminal has to come first: the settings note below is written to it without a null check.
// Settings are loaded before the station and the port detection. The inner guards keep a failure
// in one step from skipping those after it.
void MainWindow::startUp() {
    if (!terminal_)
        terminal_ = new TerminalWindow(controller_);
    terminal_->sendConfigButton->setEnabled(false);
    terminal_->sendConfigButton->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{
             terminal_->voltageOptionGroup, terminal_->frequencyOptionGroup,
             terminal_->hardwareOptionGroup, terminal_->modelCombo})
        w->hide();

    subtitleLabel_->hide();

    session_.probeGpib();

    showStartLayout();
    showOnePhaseLayout();

    // An unreadable settings file must not leave the window half set up.
    tezGuard([this] {
        const QString note = session_.loadSettings();
        if (!note.isEmpty())
            terminal_->logLine(note);
    });
    loadStation();

    controls_->showToggle(ControlsPanel::Toggle::Connection, false);
    controls_->showToggle(ControlsPanel::Toggle::IpAuto, false);
    // Shown once the source reports the option.
    controls_->hideToggle(ControlsPanel::Toggle::Range);
    controls_->hideToggle(ControlsPanel::Toggle::Opt1);

    tezGuard([this] { detectPorts(); });
}

// The event is accepted after the guard, so an error while shutting down cannot keep the window
// open.
void MainWindow::closeEvent(QCloseEvent* event) {
    tezGuard([this] { shutDown(); });
    event->accept();
}

// Timers stop before the links close, so no tick finds a closed port. Modal windows save their
// places in showModal(); the three that stay open beside the main window are saved here, and each
// may still be null.
void MainWindow::shutDown() {
    controller_.pollTimer().stop();
    controller_.portWatchTimer().stop();
    session_.command().close();
    session_.serial().close();
    session_.instrument().close();
    places_.save(this);
    for (QWidget* w : std::initializer_list<QWidget*>{terminal_, bigMeasures_, trend_})
        if (w)
            places_.save(w);
    session_.settingsLocation.save(session_.settings);
}

// release() needs the command link, so it must precede close(): that leads through closeEvent() to
// shutDown(), which closes the link.
void MainWindow::quitClicked() {
    controller_.pollTimer().stop();
    session_.command().release();
    close();
}

// The source is disconnected before the dialog opens. testRunState_ is a member of this window, so
// it outlives the dialog and is handed to the next one as well.
void MainWindow::testAutomationTriggered() {
    disconnectClicked();
    showModal(new TestWindow(controller_, this, &testRunState_));
}

void MainWindow::historyTriggered() {
    showModal(new HistoryWindow(historyPlace(session_.station), this));
}

void MainWindow::sequenceTableTriggered() {
    disconnectClicked();
    showModal(new SequenceWindow(controller_, sequenceAnchors_, this));
}

// The fields are filled by position and must keep the order in IoDialogHost. The callbacks capture
// this window, so the host must not outlive it.
IoDialogHost MainWindow::ioDialogHost() {
    // No listers: the dialog probes the ports and lists the devices Qt finds.
    return {[this](const QString& text) { log(text); }, [this] { showDisconnected(); }, {}, {}};
}

void MainWindow::ioConfigTriggered() {
    disconnectClicked();
    showModal(new IoConfigDialog(session_, ioDialogHost(), this));
    // The dialog may have changed the port or the transport.
    controller_.showLinkIdle();
}

void MainWindow::stationTriggered() {
    // The dialog changes no link: polling goes on while it is open.
    showModal(new StationDialog(session_, this));
}

void MainWindow::showDisconnected() {
    controller_.disconnectSource();
    showValuesStale(true);
}

// connected() is asked once, before the dialog opens; without a connection these controls stay as
// the dialog made them.
void MainWindow::statesTriggered() {
    auto* states = new StatesWindow(controller_, this);
    if (connected())
        for (QWidget* w :
             std::initializer_list<QWidget*>{states->recallStateButton, states->saveStateButton,
                                             states->recallState0Button, states->stateNumberEdit})
            w->setEnabled(true);
    showModal(states);
}

void MainWindow::deviceInfoTriggered() {
    showModal(new DeviceInfoWindow(model_.identity(), this));
}

void MainWindow::aboutTriggered() {
    showModal(new AboutWindow(this));
}

// The remembered place is applied only when the window is hidden, so choosing the menu entry again
// does not move a terminal the operator has since shifted.
void MainWindow::terminalTriggered() {
    if (!terminal_->isVisible())
        places_.restore(terminal_);
    terminal_->show();
    terminal_->raise();
}

void MainWindow::bigMeasuresTriggered() {
    // Must be worked out before show(), after which the window always counts as visible.
    const bool opening = !bigMeasures_ || !bigMeasures_->isVisible();
    if (!bigMeasures_) {
        bigMeasures_ = new BigMeasuresWindow;
        // Made on first use: it takes the layout and the values the source
        // has shown since.
        if (model_.threePhase())
            bigMeasures_->showThreePhaseLayout();
        // Quantities count from 0, phases from 1.
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            for (int phase = 1; phase <= PHASE_COUNT; ++phase)
                showValue(measuredCell(Quantity(q), phase));
    }
    bigMeasures_->show();
    // Fitting comes before restore(), so a remembered place is applied last when the window is
    // being opened.
    bigMeasures_->fitToContent();
    if (opening)
        places_.restore(bigMeasures_);
}

// Made on first use and kept afterwards, so closing and reopening shows the same window. Its
// remembered place is applied only on opening; if it is already visible, it is kept on the screen
// and raised.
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
