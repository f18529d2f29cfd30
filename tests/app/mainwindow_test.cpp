// The main window: start-up, port discovery, connect and disconnect, answer
// decoding into the widgets, layouts, setpoint keys, buttons and menu.
#include "mainwindow_fixture.h"

#include "tezcomport.h"
#include "tform6.h"
#include "tform9.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

namespace {

const char* const PHASE2_AND_3[] = {"Edit24", "Edit25", "Edit26", "Edit27", "Edit20", "Edit28",
                                    "Edit29", "Edit30", "Edit31", "Edit32", "Edit33", "Edit34",
                                    "Edit53", "Edit35", "Edit36", "Edit37"};
const QString Degree = QString(QChar(0xB0));

// The terminal lines of port discovery for the ports this machine offers.
QStringList DiscoveryLines(const QString& Opened) {
    QStringList Lines;
    for (const QString& N : std::as_const(PORTLIST)) {
        Lines << "> COM" + N + ": port found - Ports: " + QString::number(PORTLIST.size());
        if (N == Opened)
            Lines << "> COM" + N + ": port opend";
    }
    return Lines;
}

// Timer1 fires as the event loop would deliver it.
void TimerFires(TForm1& F) {
    ASSERT_TRUE(QMetaObject::invokeMethod(F.Timer1, "timeout", Qt::DirectConnection));
}

// Runs Action once the modal window it opens is up, then closes that window.
void WhenModalOpens(std::function<void(QWidget*)> Action) {
    QTimer::singleShot(0, [Action] {
        QWidget* Modal = QApplication::activeModalWidget();
        ASSERT_NE(Modal, nullptr);
        Action(Modal);
        Modal->close();
    });
}

TEST_F(MainWindowTest, StartsDisconnectedInTheOnePhaseLayout) {
    TForm1& F = Create();
    EXPECT_EQ(F.windowTitle(), "TEZ-Control");
    EXPECT_EQ(F.TezComPort1->Port(), 2);
    EXPECT_EQ(F.TezComPort2->Port(), 3);
    EXPECT_EQ(F.TezComPort1->LineEnd(), "\r\n");
    EXPECT_TRUE(F.TezComPort1->LineMode());
    EXPECT_TRUE(SERIAL);
    EXPECT_EQ(ID_STR, "Disconnected");
    EXPECT_FALSE(F.Timer1->isActive());
    EXPECT_EQ(F.Timer1->interval(), 60);
    EXPECT_EQ(F.Timer1->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(F.Timer3->interval(), 200);
    EXPECT_EQ(F.CMD, 0);
    EXPECT_EQ(F.CMD_COUNT, 1);
    EXPECT_EQ(F.SCMD[34], "Sour:voltac?\n");
    EXPECT_EQ(MEAS_END, 11);
    EXPECT_EQ(PARA_END, 45);

    EXPECT_EQ(Text("Edit1"), "0.000");
    EXPECT_EQ(Text("Edit14"), "0.000");
    EXPECT_EQ(Text("Edit52"), "0.000");
    EXPECT_EQ(Text("Edit10"), "0.00");
    EXPECT_EQ(Text("Edit19"), "0");
    for (const char* Name : PHASE2_AND_3) {
        EXPECT_FALSE(F.Field(Name)->isEnabled()) << Name;
        EXPECT_EQ(Text(Name), "") << Name;
    }
    EXPECT_FALSE(F.Edit38->isEnabled());
    EXPECT_FALSE(F.Edit11->isEnabled());
    EXPECT_TRUE(Shown(F.Label1));
    EXPECT_FALSE(Shown(F.Label28));
    EXPECT_FALSE(Shown(F.Label38));
    EXPECT_TRUE(Shown(F.BitBtn7));
    EXPECT_FALSE(Shown(F.BitBtn8));
    EXPECT_TRUE(Shown(F.BitBtn10));
    EXPECT_FALSE(Shown(F.BitBtn9));
    for (QWidget* W : {F.BitBtn11, F.BitBtn12, F.BitBtn13, F.BitBtn14, F.BitBtn15, F.BitBtn16,
                       F.BitBtn20, F.BitBtn21, F.BitBtn22, F.BitBtn23})
        EXPECT_FALSE(Shown(W)) << W->objectName().toStdString();
    // Both key-panel buttons; the later one lies on top.
    EXPECT_TRUE(Shown(F.Button1) && Shown(F.Button2));

    // The terminal serves as a terminal only.
    ASSERT_NE(Form5, nullptr);
    EXPECT_FALSE(Form5->isVisible());
    EXPECT_FALSE(Form5->Button3->isEnabled());
    for (QWidget* W :
         std::initializer_list<QWidget*>{Form5->Button3, Form5->RadioGroup1, Form5->RadioGroup2,
                                         Form5->RadioGroup3, Form5->ComboBox1, Form5->ErrBox})
        EXPECT_TRUE(W->isHidden()) << W->objectName().toStdString();
}

TEST_F(MainWindowTest, EveryDesignedControlCarriesItsName) {
    Create();
    QStringList Missing;
    for (int N = 1; N <= 53; ++N)
        if (N != 3 && !Child<QLineEdit>(QString("Edit%1").arg(N).toLatin1()))
            Missing << QString("Edit%1").arg(N);
    for (int N = 1; N <= 23; ++N)
        if (!Child<QPushButton>(QString("BitBtn%1").arg(N).toLatin1()))
            Missing << QString("BitBtn%1").arg(N);
    for (const char* Name : {"Button1", "Button2", "Button3", "Button16", "Button20"})
        if (!Child<QPushButton>(Name))
            Missing << Name;
    for (const char* Name : {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel7", "Label1",
                             "Label2", "Label15", "Label28", "Label38", "Image1", "MainMenu1",
                             "Timer1", "Timer3", "TezComPort1", "TezComPort2"})
        if (!Form1->findChild<QObject*>(Name))
            Missing << Name;
    for (const char* Name :
         {"MeasuresBig1", "Start1", "able1", "IO1", "Terminal1", "States1", "Device1", "About1"})
        if (!Form1->findChild<QAction*>(Name))
            Missing << Name;
    EXPECT_TRUE(Missing.isEmpty()) << Missing.join(' ').toStdString();
    EXPECT_EQ(Form1->findChild<QAction*>("Terminal1")->text(), " Terminal");
    EXPECT_EQ(Form1->BitBtn2->text(), "Output  ON");
    EXPECT_EQ(Form1->BitBtn4->text(), "AUX OFF   ");
    EXPECT_EQ(Form1->BitBtn9->text(), "IP-Auto ON ");
    EXPECT_EQ(Form1->BitBtn22->text(), "Irms x1  ");
}

TEST_F(MainWindowTest, DetectPortsListsEachPortAndOpensTheConfiguredOne) {
    TezPtyPair Com1(1, &PortDir), Com3(3, &PortDir), Com4(4, &PortDir);
    WriteSettings(3, 0);
    TForm1& F = Create();
    // Built-in UARTs of the machine may add to the list.
    for (const char* N : {"1", "3", "4"})
        EXPECT_TRUE(PORTLIST.contains(N)) << N;
    EXPECT_EQ(MemoLines(), DiscoveryLines("3"));
    EXPECT_TRUE(F.TezComPort1->Open());
    EXPECT_TRUE(PORT_INIT_OK);
}

TEST_F(MainWindowTest, GpibSettingsListPortsButOpenNone) {
    TezPtyPair Com2(2, &PortDir);
    WriteSettings(2, 1);
    TForm1& F = Create();
    EXPECT_FALSE(SERIAL);
    EXPECT_TRUE(PORTLIST.contains("2"));
    EXPECT_EQ(MemoLines(), DiscoveryLines(""));
    EXPECT_FALSE(F.TezComPort1->Open());
    EXPECT_FALSE(PORT_INIT_OK);
}

TEST_F(MainWindowTest, PartialSettingsRecordStillGivesAFullyInitialisedWindow) {
    WriteSettings(5, 0);
    {
        QFile Tail("TEZCON.cfg");
        ASSERT_TRUE(Tail.open(QIODevice::Append));
        Tail.write(QByteArray(17, '\x7f'));
    }
    TForm1& F = Create();
    EXPECT_EQ(F.TezComPort1->Port(), 5);
    EXPECT_EQ(F.SCMD[1], "*tez?\n");
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(MainWindowTest, ConnectWithoutTheConfiguredPortShowsOnButDoesNotPoll) {
    TForm1& F = Create();
    F.BitBtn7->click();
    EXPECT_TRUE(Shown(F.BitBtn8));
    EXPECT_FALSE(Shown(F.BitBtn7));
    EXPECT_TRUE(F.ISCONNECTED);
    EXPECT_FALSE(F.Timer1->isActive());
}

TEST_F(MainWindowTest, ConnectPollsFromTheIdentificationAndDisconnectResetsTheIdentity) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = Create();
    F.BitBtn7->click();
    EXPECT_TRUE(F.Timer1->isActive());
    EXPECT_EQ(F.CMD_COUNT, 30);
    F.Timer1->stop();
    F.Timer1Timer();
    EXPECT_EQ(Source.ReadFor(6), "*idn?\n");
    Source.Write("Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08\r\n");
    ASSERT_TRUE(TezWaitUntil([] { return MOD_STR == "TEZ-1500-PS"; }));
    EXPECT_EQ(F.Label15->text(), "TEZ-1500-PS");

    F.BitBtn8->click();
    EXPECT_FALSE(F.Timer1->isActive());
    EXPECT_EQ(ID_STR, "Disconnected");
    for (const QString* S : {&MAN_STR, &MOD_STR, &SER_STR, &REV_STR, &OPT_STR})
        EXPECT_EQ(*S, "---");
    EXPECT_EQ(F.Label15->text(), "---");
    EXPECT_TRUE(Shown(F.BitBtn7));
    EXPECT_FALSE(F.ISCONNECTED);
    EXPECT_TRUE(F.TezComPort1->Open());
}

TEST_F(MainWindowTest, UnansweredStatusQueryDisconnectsAtTheNextTick) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = ConnectedAtSlot(0);
    F.Timer1Timer();
    EXPECT_EQ(Source.ReadFor(6), "*tez?\n");
    F.Timer1Timer();
    EXPECT_TRUE(Shown(F.BitBtn7));
    EXPECT_EQ(ID_STR, "Disconnected");
    EXPECT_EQ(MAN_STR, "---");
}

TEST_F(MainWindowTest, AnsweredStatusQueryKeepsPolling) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = ConnectedAtSlot(0);
    F.Timer1Timer();
    EXPECT_EQ(Source.ReadFor(6), "*tez?\n");
    Source.Write("9\r\n");
    ASSERT_TRUE(TezWaitUntil([&] { return Shown(F.BitBtn14); }));
    F.Timer1Timer();
    EXPECT_TRUE(Shown(F.BitBtn8));
    EXPECT_EQ(Source.ReadFor(11), "outp:stat?\n");
}

TEST_F(MainWindowTest, ASendErrorIsReportedOnceWhileItsMessageIsOpen) {
    TForm1& F = Create();
    PORT_INIT_OK = true; // a port that was open once, closed since
    F.BitBtn7->click();
    int Nested = 0;
    SetTezErrorReporter([&](const QString& M) {
        Messages << M;
        // Ticks keep coming while the operator reads the message.
        if (Nested++ == 0)
            for (int I = 0; I < 3; ++I)
                TimerFires(F);
    });
    TimerFires(F);
    EXPECT_EQ(Messages, QStringList({"Port not open"}));
    EXPECT_EQ(F.CMD, 31);
    TimerFires(F);
    EXPECT_EQ(F.CMD, 32);
    EXPECT_EQ(Messages.size(), 2);
}

TEST_F(MainWindowTest, LateAnswerLandsInTheNextSlotsField) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = ConnectedAtSlot(3);
    F.Timer1Timer();
    EXPECT_EQ(Source.ReadFor(11), "meas:volt?\n");
    F.Timer1Timer();
    EXPECT_EQ(Source.ReadFor(11), "meas:curr?\n");
    Source.Write("230.0V\r\n");
    ASSERT_TRUE(TezWaitUntil([] { return Text("Edit2") == "230.0V"; }));
    EXPECT_EQ(Text("Edit1"), "0.000");
}

TEST_F(MainWindowTest, LogDecodesStatusSwitchesAndValues) {
    TForm1& F = Create();
    struct StatusCase {
        const char* Answer;
        std::vector<QPushButton*> Shown;
    };
    const StatusCase Statuses[] = {
        {"9", {F.BitBtn14, F.BitBtn11}},
        {"2", {F.BitBtn15}},
        {"63", {F.BitBtn11, F.BitBtn12, F.BitBtn13, F.BitBtn14, F.BitBtn15, F.BitBtn16}},
        {"abc", {}},
    };
    for (const StatusCase& C : Statuses) {
        AUTO_DISCONNECT = true;
        Answer(1, C.Answer);
        EXPECT_FALSE(AUTO_DISCONNECT);
        for (QPushButton* B :
             {F.BitBtn11, F.BitBtn12, F.BitBtn13, F.BitBtn14, F.BitBtn15, F.BitBtn16}) {
            const bool Expected = std::find(C.Shown.begin(), C.Shown.end(), B) != C.Shown.end();
            EXPECT_EQ(Shown(B), Expected) << C.Answer << " " << B->objectName().toStdString();
        }
    }

    struct ToggleCase {
        int Slot;
        const char* Answer;
        QPushButton* On;
        QPushButton* Off;
        bool IsOn;
    };
    const ToggleCase Toggles[] = {
        {2, " 1 \r\n", F.BitBtn2, F.BitBtn1, true}, {41, "0", F.BitBtn2, F.BitBtn1, false},
        {42, "1", F.BitBtn5, F.BitBtn6, true},      {42, "", F.BitBtn5, F.BitBtn6, false},
        {43, "1", F.BitBtn3, F.BitBtn4, true},      {33, "1", F.BitBtn21, F.BitBtn20, true},
        {33, "0", F.BitBtn21, F.BitBtn20, false},
    };
    for (const ToggleCase& C : Toggles) {
        Answer(C.Slot, C.Answer);
        EXPECT_EQ(Shown(C.On), C.IsOn) << C.Slot << " " << C.Answer;
        EXPECT_EQ(Shown(C.Off), !C.IsOn) << C.Slot << " " << C.Answer;
    }

    Answer(3, "1");
    EXPECT_FALSE(F.BitBtn18->isEnabled() || F.BitBtn19->isEnabled());
    Answer(3, "0");
    EXPECT_TRUE(F.BitBtn18->isEnabled() && F.BitBtn19->isEnabled());

    Answer(4, "230.0V/measured\r\n");
    EXPECT_EQ(Text("Edit1"), "230.0V/m");
    EXPECT_EQ(Form10->Field("Edit1")->text(), "230.0V/m");
    Answer(38, "120\r\n");
    EXPECT_EQ(Text("Edit22"), "120" + Degree);
    Answer(39, "100.00");
    EXPECT_EQ(Text("Edit10"), "100.0%");
    Answer(34, "\r\n");
    EXPECT_EQ(Text("Edit14"), "");
    Answer(29, "stray");
    EXPECT_EQ(MemoLines().last(), "> stray");
    Answer(30, " \r\n");
    EXPECT_EQ(MemoLines().last(), "> stray");
}

TEST_F(MainWindowTest, OptionsSelectTheLayoutAndOfferTheOptionButtons) {
    TForm1& F = Create();
    Answer(32, "3P\r\n");
    EXPECT_EQ(OPT_STR, "3P");
    EXPECT_EQ(MEAS_END, 27);
    EXPECT_EQ(PARA_END, 63);
    EXPECT_TRUE(Shown(F.Label28));
    EXPECT_FALSE(Shown(F.Label1));
    for (const char* Name : PHASE2_AND_3)
        EXPECT_TRUE(F.Field(Name)->isEnabled()) << Name;
    EXPECT_TRUE(F.Edit38->isEnabled() && F.Edit13->isEnabled());
    EXPECT_TRUE(Shown(Form10->Label26) && Shown(Form10->Label27));
    EXPECT_EQ(Form10->Field("Edit53")->text(), "0.000");
    EXPECT_FALSE(Shown(F.BitBtn22) || Shown(F.BitBtn20));

    Answer(20, "231.0V");
    Answer(59, "240.0");
    Answer(32, "CR2,OT1");
    EXPECT_EQ(MEAS_END, 11);
    EXPECT_EQ(PARA_END, 45);
    EXPECT_TRUE(Shown(F.Label1));
    EXPECT_EQ(Text("Edit31"), "");
    EXPECT_FALSE(F.Edit31->isEnabled());
    EXPECT_EQ(Text("Edit51"), "240.0" + Degree);
    EXPECT_FALSE(F.Edit51->isEnabled());
    // The readout window keeps three columns with the last values.
    EXPECT_TRUE(Shown(Form10->Label27));
    EXPECT_EQ(Form10->Field("Edit31")->text(), "231.0V");
    EXPECT_TRUE(Shown(F.BitBtn22));
    EXPECT_FALSE(Shown(F.BitBtn23));
    EXPECT_TRUE(Shown(F.BitBtn20));
    EXPECT_FALSE(Shown(F.BitBtn21));

    // An absent option hides nothing.
    Answer(32, "");
    EXPECT_TRUE(Shown(F.BitBtn22) && Shown(F.BitBtn20));
}

TEST_F(MainWindowTest, IdentificationFillsTheIdentity) {
    TForm1& F = Create();
    Answer(31, "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08\r\n");
    EXPECT_EQ(ID_STR, "Korvan Zedededuro GmbH,TEZ-1500-PS,123456,3.08");
    EXPECT_EQ(MAN_STR, "Korvan Zedededuro GmbH");
    EXPECT_EQ(SER_STR, "123456");
    EXPECT_EQ(REV_STR, "3.08");
    EXPECT_EQ(F.Label15->text(), "TEZ-1500-PS");
    Answer(31, "TEZ");
    EXPECT_EQ(MAN_STR, "TEZ");
    EXPECT_EQ(MOD_STR, "");
    EXPECT_EQ(F.Label15->text(), "");
}

TEST_F(MainWindowTest, SetpointKeysQueueTheirCommands) {
    TForm1& F = Create();
    Answer(32, "3P");
    struct Case {
        const char* Field;
        QString Typed; // empty: keep the read-back text
        QString Left;
        QString Queued;
    };
    Answer(38, "120.0");
    Answer(59, "120.0");
    const Case Cases[] = {
        {"Edit14", "230", "230", "SOUR:VOLTAC,230\n"},
        {"Edit15", "12,5", "", "SOUR:CURR,\n"},
        {"Edit13", "55.5", "55.5", "WAVE:GAIN3,55.5\n"},
        {"Edit22", "", "", "SOUR:PHAS,\n"},
        {"Edit51", "", "120.0" + Degree, "SOUR2:PHAS,120.0" + Degree + "\n"},
        {"Edit44", "2,5 A", "2,5 A", "SOUR1:CURR,2,5 A\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Field);
        QLineEdit* E = F.Field(C.Field);
        if (!C.Typed.isEmpty())
            E->setText(C.Typed);
        DO_TIME_CMD = false;
        QTest::keyClick(E, Qt::Key_Return);
        EXPECT_EQ(E->text(), C.Left);
        EXPECT_TRUE(DO_TIME_CMD);
        EXPECT_EQ(TIME_CMD, C.Queued);
    }

    // Other keys queue nothing; the per-phase frequencies are displays.
    DO_TIME_CMD = false;
    QTest::keyClick(F.Edit14, Qt::Key_A);
    QTest::keyClick(F.Edit47, Qt::Key_Return);
    EXPECT_FALSE(DO_TIME_CMD);
    EXPECT_TRUE(F.Edit47->isReadOnly());
}

TEST_F(MainWindowTest, DegreeSignGoesOnTheWireAsOneWindows1252Byte) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = Create();
    Answer(32, "3P");
    Answer(59, "120.0");
    QTest::keyClick(F.Edit51, Qt::Key_Return);
    F.BitBtn7->click();
    F.Timer1->stop();
    F.CMD_COUNT = 28;
    F.Timer1Timer();
    EXPECT_EQ(Source.ReadFor(18), QByteArray("SOUR2:PHAS,120.0\xB0\n"));
}

TEST_F(MainWindowTest, ButtonsQueueTheirCommandsAndSwitchTheirPairs) {
    TForm1& F = Create();
    F.Edit19->setText("3");
    struct Case {
        QPushButton* Button;
        const char* Queued;
    };
    const Case Cases[] = {
        {F.BitBtn1, "OUTP,1\n"},          {F.BitBtn2, "OUTP,0\n"},
        {F.BitBtn4, "OUTP:AUX,1\n"},      {F.BitBtn3, "OUTP:AUX,0\n"},
        {F.BitBtn6, "OUTP:PHASON,1\n"},   {F.BitBtn5, "OUTP:PHASON,0\n"},
        {F.BitBtn20, "OUTP:OT1,1\n"},     {F.BitBtn21, "OUTP:OT1,0\n"},
        {F.BitBtn22, "SOUR:CURRRNG,1\n"}, {F.BitBtn23, "SOUR:CURRRNG,0\n"},
        {F.Button16, "SOUR:CURRCLR\n"},   {F.Button2, "SYST:RWL\n"},
        {F.Button1, "SYST:LOC\n"},        {F.Button3, "*idn?\n"},
        {F.BitBtn17, "WAVE:STOP\n"},      {F.BitBtn18, "WAVE:ONCE,3\n"},
        {F.BitBtn19, "WAVE:LOOP,3\n"},
    };
    for (const Case& C : Cases) {
        DO_TIME_CMD = false;
        C.Button->show();
        C.Button->setEnabled(true);
        C.Button->click();
        EXPECT_TRUE(DO_TIME_CMD) << C.Queued;
        EXPECT_EQ(TIME_CMD, C.Queued);
    }

    F.BitBtn20->click();
    EXPECT_TRUE(Shown(F.BitBtn21) && !Shown(F.BitBtn20));
    F.BitBtn22->click();
    EXPECT_TRUE(Shown(F.BitBtn23) && !Shown(F.BitBtn22));
    F.Button2->click();
    EXPECT_TRUE(Shown(F.Button1) && F.Button1->isEnabled());
    EXPECT_TRUE(!Shown(F.Button2) && !F.Button2->isEnabled());
    F.BitBtn18->click();
    EXPECT_FALSE(F.BitBtn18->isEnabled() || F.BitBtn19->isEnabled());
    F.BitBtn17->click();
    EXPECT_TRUE(F.BitBtn18->isEnabled() && F.BitBtn19->isEnabled());

    F.BitBtn10->click();
    EXPECT_TRUE(F.Timer3->isActive());
    EXPECT_TRUE(Shown(F.BitBtn9) && !Shown(F.BitBtn10));
    DO_IPCLR_CMD = false;
    F.Timer3Timer();
    EXPECT_TRUE(DO_IPCLR_CMD);
    F.BitBtn9->click();
    EXPECT_FALSE(F.Timer3->isActive());
    EXPECT_TRUE(Shown(F.BitBtn10));
}

TEST_F(MainWindowTest, TestAutomationDisconnectsBeforeItsWindowOpens) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = Create();
    F.BitBtn7->click();
    MOD_STR = "TEZ-1500-PS";
    bool Seen = false;
    WhenModalOpens([&](QWidget* Modal) {
        Seen = true;
        EXPECT_EQ(Modal, Form6);
        EXPECT_FALSE(F.Timer1->isActive());
        EXPECT_EQ(ID_STR, "Disconnected");
        EXPECT_EQ(MOD_STR, "---");
    });
    F.findChild<QAction*>("Start1")->trigger();
    EXPECT_TRUE(Seen);
    EXPECT_EQ(Form6, nullptr);
    EXPECT_TRUE(Shown(F.BitBtn7));
}

TEST_F(MainWindowTest, StatesKeepsPollingAndEnablesStoreAndRecallWhileConnected) {
    TezPtyPair Source(2, &PortDir);
    TForm1& F = Create();
    for (const bool Connected : {false, true}) {
        if (Connected)
            F.BitBtn7->click();
        bool Seen = false;
        WhenModalOpens([&](QWidget*) {
            Seen = true;
            ASSERT_NE(Form9, nullptr);
            for (QWidget* W : std::initializer_list<QWidget*>{Form9->Button1, Form9->Button4,
                                                              Form9->Button18, Form9->Edit3})
                EXPECT_EQ(W->isEnabled(), Connected);
            EXPECT_EQ(F.Timer1->isActive(), Connected);
        });
        F.findChild<QAction*>("States1")->trigger();
        EXPECT_TRUE(Seen);
        EXPECT_EQ(Form9, nullptr);
    }
}

TEST_F(MainWindowTest, MeasuresBigShowsTheSameWindowAgain) {
    TForm1& F = Create();
    TForm10* Big = Form10;
    F.findChild<QAction*>("MeasuresBig1")->trigger();
    F.findChild<QAction*>("MeasuresBig1")->trigger();
    EXPECT_EQ(Form10, Big);
    EXPECT_TRUE(Form10->isVisible());
    F.findChild<QAction*>("Terminal1")->trigger();
    EXPECT_TRUE(Form5->isVisible());
    Form5->Button1->click();
    EXPECT_FALSE(Form5->isVisible());
}

TEST_F(MainWindowTest, ReceivedLinesReachTheTestEngineWhileItsWindowExists) {
    TezPtyPair Meter(3, &PortDir);
    TForm1& F = Create();
    F.TezComPort2->SetOpen(true);
    F.CMD = 4;
    Form6 = new TForm6;
    Meter.Write("+2.30123E+02\r\n");
    ASSERT_TRUE(TezWaitUntil([] { return RECEIVE_STR == "+2.30123E+02\r\n"; }));
    EXPECT_EQ(Text("Edit1"), "+2.30123");
    delete Form6;
    Form6 = nullptr;
    RECEIVE_STR.clear();
}

TEST_F(MainWindowTest, QuitSavesTheSettingsAndAFailedSaveIsReported) {
    TForm1& F = Create();
    PORT_STR = "4";
    F.Button20->click();
    ResetChannelGlobals();
    INI_LOAD("TEZCON.cfg");
    EXPECT_EQ(PORT_STR, "4");

    PORT_STR = "COM4";
    F.close();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], "'COM4' is not a valid integer value");
}

} // namespace
