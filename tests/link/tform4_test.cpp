// The I/O configuration dialog against ports made of pseudo-terminals.
#include "channel.h"
#include "guard.h"
#include "settings.h"
#include "tezcomport.h"
#include "tform4.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Two pty pairs linked as COM2 and COM3 in a temporary port directory, a
// temporary current folder for the settings file, and a command port.
class IoDialog : public ::testing::Test {
protected:
    // The order matters: the port directory is set before the port opens, and the globals are
    // reset before the test's own values go in, as a later reset would undo them.
    void SetUp() override {
        ASSERT_TRUE(Ports.isValid() && Work.isValid());
        setenv("TEZ_PORT_DIR", Ports.path().toLocal8Bit().constData(), 1);
        for (int N : {2, 3}) {
            int Master = -1;
            int Slave = -1;
            char Name[128] = {};
            ASSERT_EQ(openpty(&Master, &Slave, Name, nullptr, nullptr), 0);
            // The master stays open until TearDown, since closing it would hang up the port. The
            // slave descriptor is not needed: the port opens the device through the COM link.
            Masters.push_back(Master);
            ::close(Slave);
            QFile::link(Name, Ports.filePath(QString("COM%1").arg(N)));
        }
        Previous = QDir::currentPath();
        // TEZCON.cfg is named without a folder, so it lands in the current one, here a fresh
        // folder per test where its absence means that nothing was saved.
        QDir::setCurrent(Work.path());
        ResetChannelGlobals();
        PORTLIST = QStringList{"2", "3"};
        PORT_STR = "2";
        Port = std::make_unique<TTezComPort>();
        Port->SetPort(2);
        Port->SetBaudrate(19200);
        Port->SetOpen(true);
        COMMAND_PORT = Port.get();
        SetTezErrorReporter([this](const QString& M) { Messages << M; });
        Host.Log = [this](const QString& T) { Logged << T; };
        Host.ShowDisconnected = [this] { ++Disconnects; };
    }
    void TearDown() override {
        // The reporter's lambda points to this fixture and has to go before the fixture does.
        SetTezErrorReporter({});
        Port.reset();
        ResetChannelGlobals();
        for (int M : Masters)
            ::close(M);
        QDir::setCurrent(Previous);
        unsetenv("TEZ_PORT_DIR");
    }

    QTemporaryDir Ports;
    QTemporaryDir Work;
    QString Previous;
    std::vector<int> Masters;
    std::unique_ptr<TTezComPort> Port;
    TIoDialogHost Host;
    QStringList Logged;
    QStringList Messages;
    int Disconnects = 0;
};

void Choose(QComboBox* Box, const QString& Text) {
    const int Index = Box->findText(Text);
    ASSERT_GE(Index, 0) << Text.toStdString();
    // Setting the index from code does not emit activated, which QComboBox sends for a user's
    // choice only, so the helper emits it itself.
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

} // namespace

TEST_F(IoDialog, WithoutTheLibraryOnlySerialIsOffered) {
    // An earlier choice of type 2 must fall back to 0 in the constructor when the library is
    // absent.
    IO_TYPE = 2;
    TForm4 Dialog(Host);
    EXPECT_FALSE(Dialog.RadioGroup1->isEnabled());
    EXPECT_TRUE(Dialog.RadioButtons[0]->isChecked());
    EXPECT_EQ(IO_TYPE, 0);
    EXPECT_TRUE(Dialog.ComboBox1->isEnabled());
    EXPECT_FALSE(Dialog.Edit1->isEnabled());
    EXPECT_FALSE(Dialog.Edit2->isEnabled());
    EXPECT_EQ(Dialog.ComboBox1->currentText(), "COM2");
    EXPECT_EQ(Dialog.ComboBox1->itemData(1, Qt::ToolTipRole).toString(), Ports.filePath("COM3"));
}

TEST_F(IoDialog, ChoosingAPortReopensTheCommandPortThereAndCloseKeepsItUnsaved) {
    {
        TForm4 Dialog(Host);
        Choose(Dialog.ComboBox1, "COM3");
        // The choice takes effect at once, not on OK: PORT_STR and the open port have changed
        // before a button is clicked.
        EXPECT_EQ(Logged, (QStringList{"COM2: port closed", "COM3: port opened"}));
        EXPECT_EQ(Disconnects, 1);
        EXPECT_EQ(PORT_STR, "3");
        EXPECT_TRUE(Port->Open());
        EXPECT_EQ(Port->Port(), 3);
        Dialog.Button1->click();
    }
    EXPECT_TRUE(Port->Open());
    EXPECT_FALSE(QFile::exists("TEZCON.cfg"));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(IoDialog, TheBaudBoxShows19200OnEveryOpening) {
    {
        TForm4 Dialog(Host);
        Choose(Dialog.ComboBox2, "57600");
        EXPECT_EQ(Port->Baudrate(), 57600);
        EXPECT_TRUE(Port->Open());
    }
    // The first dialog set the port to 57600; the box of a new dialog does not carry that choice
    // over.
    TForm4 Again(Host);
    EXPECT_EQ(Again.ComboBox2->currentText(), "19200");
}

TEST_F(IoDialog, OkSavesATypedDeviceNameWithoutEnter) {
    TForm4 Dialog(Host);
    // setText sends no returnPressed, so the OK handler must read the edit field itself.
    Dialog.Edit2->setText("Meter 7");
    Dialog.Button2->click();
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(DEVICENAME, "Meter 7");
    // Clears the globals so that the values checked below can come only from the file. The name is
    // read back as GPIB_NAME, not DEVICENAME.
    ResetChannelGlobals();
    INI_LOAD("TEZCON.cfg");
    EXPECT_EQ(GPIB_NAME, "Meter 7");
    EXPECT_EQ(PORT_STR, "2");
}

TEST_F(IoDialog, ABadAddressShowsTheConversionErrorAndSavesNothing) {
    GPIB_DLL = true;
    GPIB_ADDR = 4;
    TForm4 Dialog(Host);
    Dialog.RadioButtons[2]->click();
    EXPECT_EQ(IO_TYPE, 2);
    EXPECT_FALSE(SERIAL);
    EXPECT_TRUE(Dialog.Edit1->isEnabled());
    Dialog.Edit1->setText("x7");
    // Return and OK each convert the text and report once, hence two equal messages. GPIB_ADDR
    // keeps 4, and the failed conversion also stops OK from saving or accepting the dialog.
    QTest::keyClick(Dialog.Edit1, Qt::Key_Return);
    Dialog.Button2->click();
    EXPECT_EQ(Messages, (QStringList{"'x7' is not a valid integer value",
                                     "'x7' is not a valid integer value"}));
    EXPECT_EQ(GPIB_ADDR, 4);
    EXPECT_FALSE(QFile::exists("TEZCON.cfg"));
    EXPECT_NE(Dialog.result(), QDialog::Accepted);
}
