// The I/O configuration dialog against ports made of pseudo-terminals.
#include "comport.h"
#include "gpiblink.h"
#include "guard.h"
#include "ioconfigdialog.h"
#include "networkportdialog.h"
#include "portnames.h"
#include "ptypair.h"
#include "seriallink.h"
#include "session.h"
#include "settings.h"
#include "settingslocation.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>

namespace {

// Two pty pairs linked as COM2 and COM3 in a temporary port directory, a
// temporary current folder for the settings file, and a command port.
class IoDialog : public ::testing::Test {
protected:
    // The port directory has to be set before the port is opened, because the COM numbers are
    // links in it. The current folder is changed before any dialog can save its settings.
    void SetUp() override {
        ASSERT_TRUE(ports.isValid() && work.isValid());
        setenv("TEZ_PORT_DIR", ports.path().toLocal8Bit().constData(), 1);
        // The 0 stands for the pair that gets no COM link. The order fixes the indexes used by the
        // tests: devices[0] is COM2, devices[1] is COM3 and devices[2] has no number.
        for (int n : {2, 3, 0}) {
            int master = -1;
            int slave = -1;
            char name[128] = {};
            ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
            // The master stays open for the whole test, since the pseudo-terminal exists only as
            // long as it does. The slave is closed here because the port opens it again by name.
            masters.push_back(master);
            ::close(slave);
            devices << QString::fromLocal8Bit(name);
            if (n > 0)
                QFile::link(name, ports.filePath(QString("COM%1").arg(n)));
        }
        previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        session.portList = QStringList{"2", "3"};
        session.settings.port = "2";
        // Points into the session, which owns the port. The dialog must act on this same object,
        // so the tests can read the effect of a choice directly from it.
        port = &session.serialPort()->port();
        port->setPort(2);
        port->setOpen(true);
        setTezErrorReporter([this](const QString& m) { messages << m; });
        host.log = [this](const QString& t) { logged << t; };
        host.showDisconnected = [this] { ++disconnects; };
        // The machine's own ports and devices stay out of the tests.
        host.listPorts = [] { return QStringList{"2", "3"}; };
        host.listSerialDevices = [] { return QList<SerialDeviceInfo>{}; };
    }
    void TearDown() override {
        // The reporter is global and its lambda captures this fixture, so it has to be removed
        // before the fixture goes away.
        setTezErrorReporter({});
        port->setOpen(false);
        for (int m : masters)
            ::close(m);
        // Leaves the temporary folder before its QTemporaryDir deletes it.
        QDir::setCurrent(previous);
        unsetenv("TEZ_PORT_DIR");
    }

    QTemporaryDir ports;
    QTemporaryDir work;
    // The devices behind COM2 and COM3, and one more that has no number.
    QStringList devices;
    QString previous;
    // The far ends of the pairs, in the order of devices. What the program sends to COM2 can be
    // read from masters[0].
    std::vector<int> masters;
    Session session;
    ComPort* port = nullptr;
    IoDialogHost host;
    QStringList logged;
    QStringList messages;
    int disconnects = 0;
};

// Picks an entry as a user would. setCurrentIndex alone does not emit activated, which QComboBox
// keeps for choices by the user, so it is emitted by hand. The text has to match the whole entry.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

TEST_F(IoDialog, WithoutTheLibraryOnlySerialIsOfferedAndTheSavedGpibTypeIsKept) {
    // GPIB by address is saved, but no driver is loaded: the button of that type is disabled and
    // still checked.
    session.settings.ioType = 2;
    {
        IoConfigDialog dialog(session, host);
        EXPECT_TRUE(dialog.ioTypeButtons[0]->isEnabled());
        EXPECT_FALSE(dialog.ioTypeButtons[1]->isEnabled());
        EXPECT_FALSE(dialog.ioTypeButtons[2]->isEnabled());
        EXPECT_TRUE(dialog.ioTypeButtons[2]->isChecked());
        EXPECT_EQ(session.settings.ioType, 2);
        EXPECT_EQ(dialog.portCombo->currentText(), "COM2");
        EXPECT_EQ(dialog.portCombo->itemData(1, Qt::ToolTipRole).toString(),
                  ports.filePath("COM3"));
        dialog.okButton->click();
    }
    EXPECT_EQ(session.settings.ioType, 2);
    // The relative name leads to the temporary current folder. Reading the file back shows that OK
    // wrote type 2 and not the only type on offer.
    loadSettingsFile("TEZCON.cfg", session.settings);
    EXPECT_EQ(session.settings.ioType, 2);

    IoConfigDialog dialog(session, host);
    dialog.ioTypeButtons[0]->click(); // only an explicit choice makes it serial
    EXPECT_EQ(session.settings.ioType, 0);
    EXPECT_TRUE(dialog.portCombo->isEnabled());
    EXPECT_FALSE(dialog.gpibAddressEdit->isEnabled());
    EXPECT_FALSE(dialog.gpibNameEdit->isEnabled());
}

TEST_F(IoDialog, ChoosingAPortReopensTheCommandPortThereAndCloseKeepsItUnsaved) {
    {
        IoConfigDialog dialog(session, host);
        choose(dialog.portCombo, "COM3");
        // The order matters: the old port is closed before the new one is opened.
        EXPECT_EQ(logged, (QStringList{"COM2: port closed", "COM3: port opened"}));
        EXPECT_EQ(disconnects, 1);
        // The settings hold the bare number, without "COM".
        EXPECT_EQ(session.settings.port, "3");
        EXPECT_TRUE(port->open());
        EXPECT_EQ(port->port(), 3);
        dialog.closeButton->click();
    }
    EXPECT_TRUE(port->open());
    // The new port is in use, but Close has written no file, so the choice lasts only for this
    // session.
    EXPECT_FALSE(QFile::exists(userSettingsFile()));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(IoDialog, OkRightAfterOpeningChangesNothingAndClosesAtTheFirstClick) {
    // Runs once with the focus in the port box and once in the baud box. The click on OK takes the
    // focus out of the box, and that must not count as a choice which reopens the port.
    for (QComboBox* IoConfigDialog::*box :
         {&IoConfigDialog::portCombo, &IoConfigDialog::baudCombo}) {
        IoConfigDialog dialog(session, host);
        dialog.show();
        // A widget has the focus only in the active window, so the dialog is made active before
        // setFocus. The ASSERT below checks that this worked.
        QApplication::setActiveWindow(&dialog);
        (dialog.*box)->setFocus();
        ASSERT_TRUE((dialog.*box)->lineEdit()->hasFocus());
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        EXPECT_TRUE(logged.isEmpty()) << logged.join('|').toStdString();
        EXPECT_EQ(disconnects, 0);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isHidden());
        EXPECT_TRUE(port->open());
        EXPECT_EQ(port->port(), 2);
        EXPECT_EQ(port->baudrate(), 19200);
    }
    char byte = 0;
    ::fcntl(masters[0], F_SETFL, O_NONBLOCK);
    // The read is non-blocking, so with nothing sent it returns -1 at once instead of hanging the
    // test.
    EXPECT_EQ(::read(masters[0], &byte, 1), -1) << "nothing was sent";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(IoDialog, TypedTextThatIsNoListedPortKeepsThePortInUse) {
    IoConfigDialog dialog(session, host);
    // A bare number, a prefix alone, a number that is not listed and plain nonsense. Even "5" is
    // refused, as only the text of a listed entry counts.
    for (const char* typed : {"5", "COM", "COM7", "x"}) {
        // Each round expects exactly one message, so those of the round before are dropped.
        messages.clear();
        dialog.portCombo->setEditText(typed);
        QTest::keyClick(dialog.portCombo->lineEdit(), Qt::Key_Return);
        ASSERT_EQ(messages.size(), 1) << typed;
        EXPECT_EQ(messages[0],
                  QString("'%1' is not a port of the list; COM2 stays in use.").arg(typed));
        EXPECT_EQ(session.settings.port, "2");
        EXPECT_EQ(dialog.portCombo->currentText(), "COM2");
        // An editable QComboBox by default adds the typed text as a new entry on Enter. The
        // unchanged count shows that this one does not.
        EXPECT_EQ(dialog.portCombo->count(), 3); // and "network port…"
        EXPECT_TRUE(logged.isEmpty());
        EXPECT_EQ(port->port(), 2);
    }
    // A listed port typed in full is a choice.
    messages.clear();
    dialog.portCombo->setEditText("COM3");
    QTest::keyClick(dialog.portCombo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(session.settings.port, "3");
    EXPECT_EQ(port->port(), 3);
}

TEST_F(IoDialog, TheBaudBoxShows19200OnEveryOpening) {
    {
        IoConfigDialog dialog(session, host);
        choose(dialog.baudCombo, "57600");
        // The rate reaches the open port at once, without OK.
        EXPECT_EQ(port->baudrate(), 57600);
        EXPECT_TRUE(port->open());
    }
    IoConfigDialog again(session, host);
    EXPECT_EQ(again.baudCombo->currentText(), "19200");
}

TEST_F(IoDialog, OkSavesATypedDeviceNameWithoutEnter) {
    IoConfigDialog dialog(session, host);
    // setText does not emit editingFinished, so only the OK button can take over this text.
    dialog.gpibNameEdit->setText("Meter 7");
    dialog.okButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(session.settings.deviceName, "Meter 7");
    // Loading overwrites the settings in memory, so the checks below see what was written to the
    // file. The name in use is deviceName, the one from the file gpibName.
    loadSettingsFile(userSettingsFile(), session.settings);
    EXPECT_EQ(session.settings.gpibName, "Meter 7");
    EXPECT_EQ(session.settings.port, "2");
}

TEST_F(IoDialog, ABadAddressShowsTheConversionErrorAndSavesNothing) {
    // Set by hand, so that the GPIB types can be chosen without a driver.
    session.gpib().device().setLibraryLoaded(true);
    session.settings.gpibAddress = 4;
    IoConfigDialog dialog(session, host);
    dialog.ioTypeButtons[2]->click();
    EXPECT_EQ(session.settings.ioType, 2);
    EXPECT_FALSE(session.commandIsSerial());
    EXPECT_TRUE(dialog.gpibAddressEdit->isEnabled());
    dialog.gpibAddressEdit->setText("x7");
    QTest::keyClick(dialog.gpibAddressEdit, Qt::Key_Return);
    dialog.okButton->click();
    // Enter and OK each convert the text, so the same message comes twice.
    EXPECT_EQ(messages, (QStringList{"'x7' is not a valid integer value",
                                     "'x7' is not a valid integer value"}));
    EXPECT_EQ(session.settings.gpibAddress, 4);
    EXPECT_FALSE(QFile::exists(userSettingsFile()));
    // The failed conversion also keeps the dialog from closing, so the user can correct the
    // address.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

namespace {

// Written in the form portBoxRows returns, text and second column joined by " | ". This entry
// comes last in the list.
const QString NETWORK_ENTRY =
    QStringLiteral("network port\u2026 | rfc2217:// or socket:// address");

// What the dialog shows for a port box entry: its text and second column.
QStringList portBoxRows(const IoConfigDialog& dialog) {
    QStringList rows;
    // The model is read directly, because itemText gives only the first column.
    const QAbstractItemModel* model = dialog.portCombo->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + " | " +
                    model->index(row, 1).data().toString();
    return rows;
}

} // namespace

// The machine as the dialog is told about it: a USB adapter behind COM2, a
// built-in UART that holds COM1, and a USB adapter without a number whose
// stable name lives in a by-id folder.
class IoDialogPortList : public IoDialog {
protected:
    void SetUp() override {
        IoDialog::SetUp();
        byId = byIdDir.filePath("usb-FTDI_FT232R_USB_UART_B2-if00-port0");
        ASSERT_TRUE(QFile::link(devices[2], byId));
        // The lambda reads serialOfCom2 when it is called, not when it is set, so a test can
        // change the adapter between two openings.
        host.listSerialDevices = [this] {
            return QList<SerialDeviceInfo>{
                {"/dev/ttyS0", "", "", "", "", false},
                {devices[0], "", "FTDI", "FT232R USB UART", serialOfCom2, true},
                {devices[2], byId, "FTDI", "FT232R USB UART", "B2", true},
            };
        };
    }
    // The dialog as it shows once its survey of the ports is in.
    static void surveyed(const IoConfigDialog& dialog) {
        // The box already has rows before the survey ends, so a test that compares the final list
        // has to wait here first.
        ASSERT_TRUE(tezWaitUntil([&] { return dialog.portsSurveyed(); }));
    }

    QString serialOfCom2 = "A1";

    QTemporaryDir byIdDir;
    QString byId;
};

TEST_F(IoDialogPortList, ShowsTheDeviceOfEachNumberAndOffersTheAdapterWithout) {
    IoConfigDialog dialog(session, host);
    surveyed(dialog);
    // COM3 is missing from the device list and shows only its path. COM1 belongs to the built-in
    // UART and gets no row, so 4 is the lowest number left for the adapter.
    EXPECT_EQ(
        portBoxRows(dialog),
        (QStringList{"COM2 | " + devices[0] + ": FTDI, FT232R USB UART, serial number A1",
                     "COM3 | " + devices[1],
                     "assign to COM4 | " + devices[2] + ": FTDI, FT232R USB UART, serial number B2",
                     NETWORK_ENTRY}));
    EXPECT_EQ(dialog.portCombo->currentText(), "COM2");
}

TEST_F(IoDialogPortList, AssigningLinksTheStableNameAndListsThePortUnderItsNumber) {
    IoConfigDialog dialog(session, host);
    surveyed(dialog);
    choose(dialog.portCombo, "assign to COM4");
    // The link leads to the by-id name and not to devices[2], because a /dev name can change when
    // the adapter is plugged in again.
    EXPECT_EQ(QFileInfo(ports.filePath("COM4")).symLinkTarget(), byId);
    EXPECT_EQ(portBoxRows(dialog),
              (QStringList{"COM2 | " + devices[0] + ": FTDI, FT232R USB UART, serial number A1",
                           "COM3 | " + devices[1],
                           "COM4 | " + devices[2] + ": FTDI, FT232R USB UART, serial number B2",
                           NETWORK_ENTRY}));
    // The new number is in the session's list right away, without another survey.
    EXPECT_EQ(session.portList, (QStringList{"2", "3", "4"}));
    EXPECT_EQ(logged, QStringList{"COM4: assigned to " + byId});
    // Assigning does not switch the command port.
    EXPECT_EQ(dialog.portCombo->currentText(), "COM2");
    EXPECT_EQ(port->port(), 2);
    EXPECT_TRUE(port->open());
    EXPECT_TRUE(messages.isEmpty());

    // The new number opens the adapter.
    choose(dialog.portCombo, "COM4");
    // The port opens through the two links in turn, COM4 to the by-id name and from there to the
    // pseudo-terminal.
    EXPECT_EQ(port->port(), 4);
    EXPECT_TRUE(port->open());
}

// Each opening looks again at what is plugged in, off the GUI thread: another
// adapter behind COM2 and a new port show the next time; the dialog is up
// before the look-up ends.
TEST_F(IoDialogPortList, EveryOpeningListsThePortsAndDevicesAsTheyAreNow) {
    {
        IoConfigDialog dialog(session, host);
        surveyed(dialog);
        EXPECT_TRUE(portBoxRows(dialog).value(0).endsWith("serial number A1"));
    }
    serialOfCom2 = "C3";
    // Holds the device look-up back until set_value, so the state of the dialog before the survey
    // can be checked without a race.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // A copy of the old function, since the new one would otherwise call itself. Both captures
    // below are by value, and the future is shared because a std::function must be copyable.
    const SerialDeviceLister devicesNow = host.listSerialDevices;
    host.listSerialDevices = [opened, devicesNow] {
        opened.wait();
        return devicesNow();
    };
    host.listPorts = [] { return QStringList{"3", "5"}; };
    IoConfigDialog dialog(session, host);
    // The constructor has returned although the look-up is still waiting at the gate, so it cannot
    // be running on this thread.
    EXPECT_FALSE(dialog.portsSurveyed());
    EXPECT_TRUE(portBoxRows(dialog).value(0).startsWith("COM2 | "));
    gate.set_value();
    surveyed(dialog);
    // COM2 is held by the program itself, so the probe could not open it.
    EXPECT_EQ(session.portList, (QStringList{"2", "3", "5"}));
    const QStringList rows = portBoxRows(dialog);
    // Three ports, the offer for the adapter without a number, and the network entry. The ASSERT
    // protects the indexes below.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], "COM2 | " + devices[0] + ": FTDI, FT232R USB UART, serial number C3");
    EXPECT_TRUE(rows[2].startsWith("COM5 | ")) << rows[2].toStdString();
    EXPECT_EQ(dialog.portCombo->currentText(), "COM2");
}

// "network port…" makes the lowest free number a link to the address asked
// for, listed with its host; choosing it is a second step.
TEST_F(IoDialogPortList, TheNetworkEntryMakesAPortOfAnAddressAndListsItWithItsHost) {
    int offered = 0;
    // Takes the place of the network port dialog: it records the number offered and answers at
    // once with an address.
    host.askNetworkPort = [&offered](int number) {
        offered = number;
        return NetworkPortChoice{number, "rfc2217://portserver-3:2001"};
    };
    IoConfigDialog dialog(session, host);
    surveyed(dialog);
    choose(dialog.portCombo, "network port\u2026");
    // COM1 is built in, 2 and 3 are listed; the adapter only has 4 offered.
    EXPECT_EQ(offered, 4);
    EXPECT_EQ(tezPortNetworkTarget(4), "rfc2217://portserver-3:2001");
    // COM4 is now taken by the address, so the offer for the adapter moves on from COM4 to COM5.
    EXPECT_EQ(
        portBoxRows(dialog),
        (QStringList{"COM2 | " + devices[0] + ": FTDI, FT232R USB UART, serial number A1",
                     "COM3 | " + devices[1], "COM4 | portserver-3:2001 (RFC 2217)",
                     "assign to COM5 | " + devices[2] + ": FTDI, FT232R USB UART, serial number B2",
                     NETWORK_ENTRY}));
    EXPECT_EQ(logged, QStringList{"COM4: assigned to rfc2217://portserver-3:2001"});
    EXPECT_EQ(dialog.portCombo->currentText(), "COM2");
    EXPECT_FALSE(dialog.networkLabel->isVisibleTo(&dialog));

    // Taken already: the message says so, and the box stays as it was.
    host.askNetworkPort = [](int) { return NetworkPortChoice{4, "socket://other:4001"}; };
    IoConfigDialog again(session, host);
    choose(again.portCombo, "network port\u2026");
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.value(0).contains("COM4 is assigned already"))
        << messages.value(0).toStdString();
    EXPECT_EQ(again.portCombo->currentText(), "COM2");
    // The refused choice has not overwritten the link made by the first dialog.
    EXPECT_EQ(tezPortNetworkTarget(4), "rfc2217://portserver-3:2001");
}

TEST(NetworkPortDialogTest, TheFieldsMakeTheAddressAndABadOneIsRefusedInTheDialog) {
    NetworkPortDialog dialog(7);
    EXPECT_EQ(dialog.numberSpin->value(), 7);
    dialog.hostEdit->setText(" portserver-3 ");
    dialog.tcpPortSpin->setValue(4001);
    dialog.kindCombo->setCurrentIndex(1);
    EXPECT_EQ(dialog.url(), "socket://portserver-3:4001");
    dialog.hostEdit->setText("fe80::1");
    // An IPv6 address is put in brackets, as its own colons could not be told from the one before
    // the port.
    EXPECT_EQ(dialog.url(), "socket://[fe80::1]:4001");

    dialog.hostEdit->setText("portserver 3");
    dialog.okClicked();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The dialog is never shown in this test, so isVisible would be false in any case. isVisibleTo
    // tells whether the label would appear with it.
    EXPECT_TRUE(dialog.problemLabel->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.problemLabel->text().contains("no valid host name"));
    dialog.hostEdit->setText("portserver-3");
    // The same dialog accepts the corrected host, so a refusal does not end it.
    dialog.okClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.choice().number, 7);
}
