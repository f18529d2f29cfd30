// The main window: the control panel of the connected source. It owns its
// session (the links to the source and the instrument), the polling cycle
// and timer and the panels, and hands the session to the windows it opens.
//
// GUI thread only. Each panel builds and owns its controls; the window wires
// them to the session and the polling. The window's code is split by job:
// the panels and the menu put together (mainwindow_layout.cpp); start-up,
// menu and end (mainwindow.cpp); connection and polling
// (mainwindow_polling.cpp); answer decoding and layouts
// (mainwindow_answers.cpp); setpoints and buttons (mainwindow_setpoints.cpp).
#pragma once

#include "blockedit.h"
#include "clock.h"
#include "displayfields.h"
#include "linkstatus.h"
#include "pollingcycle.h"
#include "session.h"
#include "windowplaces.h"
#include "testrunstate.h"

#include <QDateTime>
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
class SetpointsPanel;
class TerminalWindow;
class TrendWindow;
class WavePanel;
struct LinkAnswer;
class QToolBar;
struct IoDialogHost;

class MainWindow;

// The polling tick's way to the source: the session's command link, each
// answer decoded for the slot it was asked for.
class MainWindowLink : public PollingLink {
public:
    explicit MainWindowLink(MainWindow& form) : form_(form) {}
    void disconnectSource() override;
    void sendQuery(const QByteArray& query) override;
    void sendCommand(const QByteArray& command) override;

private:
    MainWindow& form_;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
    // First, so the members below can refer to it.
    Session session_;

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The window's connection to its source.
    Session& session() { return session_; }
    // The clock the polling and the recording read (tests set their own; it
    // must outlive the window).
    void setClock(const Clock& clock);
    // Windows come back where they were, from File (the program passes the
    // per-user one; without it nothing is remembered).
    void rememberPlacesIn(const QString& file);
    // The polling of the source, a slot per tick.
    PollingCycle polling{session_.identity};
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

    // Connection and polling.
    void detectPorts();
    void connectClicked();
    void disconnectClicked();
    // The source stopped answering: disconnect, and should its link hang up
    // (a network connection found dead later) and come back, connect again.
    void sourceWentSilent();
    void pollTick();
    // What came back for the query of Slot.
    void pollAnswer(std::int32_t slot, const LinkAnswer& answer);
    // A line no query waited for, from the source or the instrument port.
    void lineArrived(const QByteArray& line, bool fromInstrument);

    // Link health (mainwindow_health.cpp). The status bar's permanent
    // linkStatusLabel always says what the link does; other parts add their
    // own permanent widgets beside it and pass notes through showStatusNote.
    void showLinkStatus(const QString& text);
    void showStatusNote(const QString& text);
    // A click on the link status opens the GPIB diagnostics.
    void linkStatusClicked();
    // The source's link hung up: disconnect and watch for the device to
    // come back.
    void sourceHungUp();
    // The source's port followed its link to another device.
    void sourceDeviceChanged(const QString& text);
    // Once a second while the source port is missing or unplugged: reopen
    // it, and reconnect when the operator was connected.
    void portWatchTick();
    // Whether the status query of this cycle was answered, where a link
    // reads its answers back (GPIB); three unanswered cycles disconnect.
    // Logs a line that is no query's answer, with its time and Why.
    void logStray(const QByteArray& line, const QString& why);
    // The link status while not polling.
    QString idleLinkText() const;
    // Measured values grey while nothing refreshes them.
    void showValuesStale(bool stale);

    // Answers and layouts.
    // Writes a line into the terminal log. Only showAnswer decodes it: the
    // program's own lines ("COM2: port closed") are never read as an answer.
    void log(const QString& text);
    // Logs an answer of the source and shows it in the field of the present
    // polling slot.
    void showAnswer(const QString& answer);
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

    // The operator's connection state.
    bool connected = false;

    ComPort* sourcePort = nullptr;           // the source (the session's)
    ComPort* instrumentPort = nullptr;       // an external instrument (the session's)
    QTimer* pollTimer = nullptr;             // polling, 60 ms
    QTimer* ipAutoTimer = nullptr;           // IP-Auto, 200 ms
    QTimer* portWatchTimer = nullptr;        // missing or unplugged port, 1 s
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
    void enableThreePhaseFields(bool on);
    void showIdentification(const QString& trimmed);
    void showOptions(const QString& trimmed);
    // A setpoint field refused on Enter gets a red frame and the reason as
    // its tooltip; an empty Error clears both.
    static void markSetpointField(QLineEdit* edit, const QString& error);
    // A read-back, unless the operator is editing the field.
    static void showReadBack(QLineEdit* edit, const QString& text);
    // Stop polling and show the disconnected state (the I/O dialog's port
    // change).
    void showDisconnected();

    void setUpLinkHealth();
    // Connect: opens the source's link when needed. When it cannot, the
    // reason is shown, and a device that may yet come is watched for.
    enum class SourceOpening { Opened, Waiting, Failed };
    SourceOpening openSourcePort();
    // The link is gone: disconnect, say Why, and watch for the port.
    void linkLost(const QString& why);
    // After each polling tick: the status text, the cycle time, the unit
    // check's history.
    void tickDone();
    // False when Trimmed does not fit the present slot's unit: logged and
    // not shown.
    bool answerFitsSlot(const QString& trimmed);

    bool tickRunning_ = false;
    bool reconnectWhenBack_ = false;
    // Where the polling reads the time: when queries went, the cycle time.
    const Clock* clock_ = &systemClock();
    std::int64_t cycleStartMs_ = -1;
    double cycleSeconds_ = 0;
    // When the source last answered a polling query.
    QDateTime lastReadingUtc_;
    // The polling text of the link, resolved once a cycle.
    QString linkShownAs_;
    QueryHistory queries_;
    LateAnswerWatch lateAnswers_;
    // When the last polling tick ran (-1: none since the timer started).
    std::int64_t lastTickMs_ = -1;
    // The test window's run state: variables, stopwatch and the rest last
    // from one opening of the window to the next.
    TestRunState testRunState_;
    // Lines that were no query's answer since the window opened.
    int strayLines_ = 0;
    // The newest diagnostic, or the polling state, after an answer read back.
    void showReadBackLinkStatus();
    void addDiagnostic(const QString& line);
    // Opens a window modally the way every menu entry does, and deletes it.
    template <class TWindow> void showModal(TWindow* window);

    WindowPlaces places_;
    TerminalWindow* terminal_ = nullptr;
    // The sequence table's block marks, kept from one opening to the next.
    BlockAnchors sequenceAnchors_;
    QPointer<BigMeasuresWindow> bigMeasures_;
    QPointer<TrendWindow> trend_;
    // The newest diagnostic lines of the links, for the status bar.
    QStringList diagnostics_;
    int diagnosticsSeen_ = 0;
    MainWindowLink link_{*this};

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
