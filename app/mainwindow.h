// The main window: the control panel of the connected source. It owns its
// session (the links to the source and the instrument), the source's model,
// the controller that polls and commands the source, and the panels, which
// are views of the model; it hands the controller to the windows it opens.
//
// GUI thread only. Each panel builds and owns its controls; the window wires
// them to the model and the controller. The window's code is split by job:
// the panels and the menu put together (mainwindow_layout.cpp); start-up,
// menu and end (mainwindow.cpp); connection (mainwindow_polling.cpp); the
// panels showing the model and the layouts (mainwindow_model.cpp); the
// status bar (mainwindow_health.cpp); setpoints and buttons
// (mainwindow_setpoints.cpp).
#pragma once

#include "blockedit.h"
#include "clock.h"
#include "displayfields.h"
#include "session.h"
#include "sourcecontroller.h"
#include "sourcemodel.h"
#include "testrunstate.h"
#include "windowplaces.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
class BigMeasuresWindow;
class ComPort;
class ControlsPanel;
class HardwareStatusPanel;
class HeaderPanel;
class MeasuresPanel;
class RecordingControl;
class RemoteServer;
class WindowBackend;
class SetpointsPanel;
class TerminalWindow;
class TrendWindow;
class WavePanel;
class QToolBar;
struct IoDialogHost;

class MainWindow : public QMainWindow {
    Q_OBJECT
    // First, so the members below can refer to them.
    Session session_;
    SourceModel model_;
    SourceController controller_;

public:
    // Serial ports on the system clock.
    explicit MainWindow(QWidget* parent = nullptr);
    // Line links from Factory, every time from Clock (tests: a fake link and
    // a clock they drive; it must outlive the window).
    MainWindow(const Clock& clock, Session::LineLinkFactory factory, QWidget* parent = nullptr);

    // The window's connection to its source.
    Session& session() { return session_; }
    // The source as the panels show it, and its driver.
    SourceModel& model() { return model_; }
    SourceController& controller() { return controller_; }
    // Windows come back where they were, from File (the program passes the
    // per-user one; without it nothing is remembered).
    void rememberPlacesIn(const QString& file);
    // The terminal: the program-wide transcript; created at start-up.
    TerminalWindow* terminal() const { return terminal_; }
    // The large readout and the trend, while they exist.
    BigMeasuresWindow* bigMeasures() const;
    TrendWindow* trend() const;
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Start-up, end and menu.
    void startUp();
    void shutDown();
    void quitClicked();
    void testAutomationTriggered();
    void historyTriggered();
    void sequenceTableTriggered();
    void ioConfigTriggered();
    // Setup > Station (mainwindow_station.cpp).
    void stationTriggered();
    // Reads the per-user station file into the session at start-up; a file
    // that cannot be used is reported once, and no limits are in force.
    void loadStation();
    void statesTriggered();
    void deviceInfoTriggered();
    void aboutTriggered();
    void terminalTriggered();
    void bigMeasuresTriggered();
    void trendTriggered();
    // What the I/O dialog needs of this window.
    IoDialogHost ioDialogHost();

    // Connection.
    void detectPorts();
    void connectClicked();
    void disconnectClicked();
    // The operator's connection is on.
    bool connected() const { return controller_.connected(); }

    // The status bar (mainwindow_health.cpp). Its permanent linkStatusButton
    // always says what the link does; other parts add their own permanent
    // widgets beside it and pass notes through showStatusNote.
    void showLinkStatus(const QString& text);
    void showStatusNote(const QString& text);
    // A click on the link status opens the GPIB diagnostics.
    void linkStatusClicked();

    // Scripts (mainwindow_remote.cpp): the SCPI server on --listen's address
    // (ListenOption), else the station file's [Remote] Listen=; none when
    // neither asks. A refused address is said in a message box and the log.
    void startRemoteServer(const QString& listenOption);
    // While it runs; nullptr otherwise.
    RemoteServer* remoteServer() const { return remoteServer_.get(); }
    // Status bar: where scripts connect, how many are, who holds the lock.
    QLabel* remoteLabel = nullptr;
    // Status bar: who holds the polling, while someone does.
    QLabel* pollingHeldLabel = nullptr;
    // Measured values grey while nothing refreshes them.
    void showValuesStale(bool stale);

    // The panels as views of the model, and the layouts.
    // Writes a line into the terminal log. Nothing written here is read as
    // an answer: the program's own lines ("COM2: port closed") only show.
    void log(const QString& text);
    // Shows the model's value of Ref in its field, switch or indicator.
    void showValue(ValueRef ref);
    void showStartLayout();
    void showOnePhaseLayout();
    void showThreePhaseLayout();

    // Setpoints and buttons. Key is the key code; 13 is Enter. Each button of
    // an on/off pair is named for what a click does; its caption shows the
    // state the source is in ("Output OFF" turns the output on).
    void setpointKeyDown(QLineEdit* edit, int key);
    void turnOutputOnClicked();
    void turnOutputOffClicked();
    void turnAuxOffClicked();
    void turnAuxOnClicked();
    void turnPhaseOffClicked();
    void turnPhaseOnClicked();
    void turnIpAutoOffClicked();
    void turnIpAutoOnClicked();
    void waveStopClicked();
    void waveOnceClicked();
    void waveLoopClicked();
    void turnOpt1OnClicked();
    void turnOpt1OffClicked();
    void releaseKeyPanelClicked();
    void lockKeyPanelClicked();
    void refreshClicked();
    void switchToRangeX10Clicked();
    void switchToRangeX1Clicked();
    void ipClearClicked();
    void ipAutoTick();

    // The field of a cell of the measured-value or setpoint table.
    QLineEdit* field(FieldRef cell) const;
    QLineEdit* measuredField(Quantity quantity, int phase) const;
    // nullptr where a setting has no per-phase field.
    QLineEdit* setpointField(Setting setting, int column) const;

    // The session's serial ports; nullptr where its links are no serial ports.
    ComPort* sourcePort = nullptr;           // the source
    ComPort* instrumentPort = nullptr;       // an external instrument
    QTimer* pollTimer = nullptr;             // polling, 60 ms (the controller's)
    QTimer* ipAutoTimer = nullptr;           // IP-Auto, 200 ms
    QTimer* portWatchTimer = nullptr;        // missing or unplugged port, 1 s (the controller's)
    QToolButton* linkStatusButton = nullptr; // status bar: what the link does
    QMenuBar* mainMenu = nullptr;
    QToolBar* mainToolBar = nullptr;
    // The trend's memory, the CSV recording and the "Record" button.
    RecordingControl* recording = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenu();
    void connectHandlers();
    void connectLinks();
    void connectModel();
    void enableThreePhaseFields(bool on);
    void showOptions(bool threePhase);
    // A setpoint field refused on Enter gets a red frame and the reason as
    // its tooltip; an empty Error clears both.
    static void markSetpointField(QLineEdit* edit, const QString& error);
    // A read-back, unless the operator is editing the field.
    static void showReadBack(QLineEdit* edit, const QString& text);
    // Stop polling and show the disconnected state (the I/O dialog's port
    // change).
    void showDisconnected();

    void setUpLinkHealth();

    // The test window's run state: variables, stopwatch and the rest last
    // from one opening of the window to the next.
    TestRunState testRunState_;
    // Opens a window modally the way every menu entry does, and deletes it.
    template <class TWindow> void showModal(TWindow* window);

    WindowPlaces places_;
    TerminalWindow* terminal_ = nullptr;
    // The sequence table's block marks, kept from one opening to the next.
    BlockAnchors sequenceAnchors_;
    QPointer<BigMeasuresWindow> bigMeasures_;
    QPointer<TrendWindow> trend_;
    // The server goes before its backend, both before the controller.
    std::unique_ptr<WindowBackend> remoteBackend_;
    std::unique_ptr<RemoteServer> remoteServer_;
    void showRemoteClients();
    void showPollingHolder();
    void refuseRemoteServer(const QString& why);

    // The panels, top to bottom (mainwindow_layout.cpp).
    HeaderPanel* header_ = nullptr;
    HardwareStatusPanel* hardwareStatus_ = nullptr;
    QPushButton* quitButton_ = nullptr;
    MeasuresPanel* measures_ = nullptr;
    SetpointsPanel* setpoints_ = nullptr;
    ControlsPanel* controls_ = nullptr;
    WavePanel* wave_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
};
