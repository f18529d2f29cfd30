// "I/O Configuration": the operator chooses the serial port and baud rate or
// GPIB by device name or primary address. Port and baud changes apply to the
// command port at once; "OK" also saves the settings file.
#pragma once

#include "networkportdialog.h"
#include "portsurvey.h"
#include "serialdevices.h"

#include <QDialog>

#include <functional>

class ComPort;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class RoundTripProbe;
class Session;

// What the dialog needs of the main window.
struct IoDialogHost {
    // Echo a line into the terminal transcript.
    std::function<void(const QString& text)> log;
    // Stop polling, identity "Disconnected", show "Connection OFF".
    std::function<void()> showDisconnected;
    // The serial devices present; empty: the ones Qt finds on this machine.
    SerialDeviceLister listSerialDevices;
    // The COM numbers that can be opened; empty: the probe of this machine.
    PortLister listPorts;
    // Asks for a new network port, offering Number; empty: the "Network
    // port" dialog.
    std::function<NetworkPortChoice(int number)> askNetworkPort = {};
};

class IoConfigDialog : public QDialog {
    Q_OBJECT
public:
    IoConfigDialog(Session& session, IoDialogHost host, QWidget* parent = nullptr);

    void fillFromSettings();
    void ioTypeClicked();
    void portSelected();
    // Enter in the port box: text that is no listed port is refused.
    void portTextEntered();
    void baudSelected();
    void gpibAddressKeyDown(int key);
    void gpibNameKeyDown(int key);
    void okClicked();
    void closeClicked();
    // The ports and devices have been looked up since the dialog opened.
    bool portsSurveyed() const { return surveyed_; }

    QGroupBox* ioTypeGroup;
    QRadioButton* ioTypeButtons[3];
    QComboBox* portCombo;
    QComboBox* baudCombo;
    QComboBox* dataBitsCombo;
    QComboBox* parityCombo;
    QComboBox* stopBitsCombo;
    QLineEdit* gpibAddressEdit;
    QLineEdit* gpibNameEdit;
    QPushButton* closeButton;
    QPushButton* okButton;
    QLabel* serialLabel;
    // A network port's address and its measured answer round trip.
    QLabel* networkLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The serial port of the source's line; raises when it is none.
    ComPort& commandPort();
    void buildLayout();
    // The port box: the COM numbers of the session's port list with their devices in a
    // second column, then the adapters that can be assigned a number.
    void fillPortBox();
    // A survey started at opening came back: the port box shows it.
    void takeSurvey(const PortSurvey& survey);
    void assignSelectedPort();
    // "network port…": makes a COM number a link to a network port.
    void addNetworkPort();
    // When the command port is a network port: opens it once its
    // connection is made and shows its round trip.
    void watchNetworkPort();
    void networkWatchTick();
    void showNetworkText(const QString& text);
    void applyEnabledStates();
    void showCurrentPort();
    void reopenCommandPort(std::int32_t port);
    // Waits while the event loop keeps running, so windows stay responsive
    // and the port's notifications are handled.
    static void delay(int ms);

    Session& session_;
    IoDialogHost host_;
    // The devices as the last survey found them; none before it.
    QList<SerialDeviceInfo> devices_;
    bool surveyed_ = false;
    QTimer* networkWatch_;
    RoundTripProbe* probe_ = nullptr;
};
