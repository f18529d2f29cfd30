// The terminal window: the configuration download stepped tick by tick,
// the free command over serial and GPIB, and the saved log.
#include "tform5.h"

#include "mainwindowhost.h"
#include "radiogroup.h"
#include "textfile.h"
#include "toolsfixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class Terminal : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        Form = std::make_unique<TForm5>();
    }
    void TearDown() override {
        Form.reset();
        ToolsTest::TearDown();
    }

    QStringList MemoLines() const { return Form->Memo1->toPlainText().split('\n'); }
    void Tick() {
        TezGuard([this] { Form->Timer1Timer(); });
    }

    std::unique_ptr<TForm5> Form;
};

QStringList DefaultDownload() {
    return {"setpower,500\n", "setvolt,425\n",    "setvoltac,300\n", "setcurr,3\n",
            "setfreq,500\n",  "setopt,0\n",       "eepreset\n",      "sour:voltac,0\n",
            "sour:curr,3\n",  "sour:currmax,3\n", "dflt,0,\n",       "outp:pon,0\n"};
}

QStringList WithoutLineEnds(const QStringList& Commands) {
    QStringList Lines;
    for (const QString& C : Commands)
        Lines << C.chopped(1);
    return Lines;
}

TEST_F(Terminal, DownloadSendsTwelveCommandsOnePerTickThenReportsDone) {
    TPtyCommandPort Source;
    struct Case {
        int Model, Voltage, Frequency, Hardware;
        QStringList Commands;
    };
    QStringList Model6 = DefaultDownload();
    Model6[0] = "setpower,6500\n";
    Model6[1] = "setvolt,1000\n";
    Model6[2] = "setvoltac,700\n";
    Model6[3] = "setcurr,20\n";
    Model6[4] = "setfreq,2000\n";
    Model6[8] = "sour:curr,20\n";
    Model6[9] = "sour:currmax,20\n";
    QStringList Mb2 = DefaultDownload();
    Mb2[5] = "setopt,4\n";
    QStringList Bdg = DefaultDownload();
    Bdg[5] = "setopt,5\n";
    const Case Cases[] = {{-1, -1, -1, -1, DefaultDownload()},
                          {6, 2, 2, 0, Model6},
                          {0, 0, 0, 2, Mb2},
                          {0, 0, 0, 3, Bdg}};

    for (const Case& C : Cases) {
        Form->Memo1->clear();
        if (C.Model >= 0) {
            Form->ComboBox1->setCurrentIndex(C.Model);
            Form->RadioGroup1->SetItemIndex(C.Voltage);
            Form->RadioGroup2->SetItemIndex(C.Frequency);
            Form->RadioGroup3->SetItemIndex(C.Hardware);
        }
        Form->Button3->click();
        ASSERT_TRUE(Form->Timer1->isActive());
        EXPECT_EQ(Form->Timer1->interval(), 1200);
        EXPECT_EQ(Source.Line.ReadAvailable(), "") << "nothing before the first tick";
        for (const QString& Command : C.Commands) {
            EXPECT_TRUE(Form->Timer1->isActive());
            Tick();
            EXPECT_EQ(Source.Line.ReadFor(static_cast<int>(Command.size())), Command.toLatin1());
        }
        EXPECT_FALSE(Form->Timer1->isActive());
        EXPECT_EQ(MemoLines(), WithoutLineEnds(C.Commands) << "Transfer done!");

        // The model name, the store and the query are built but not sent.
        const QString Model = Form->ComboBox1->currentText();
        EXPECT_EQ(Form->CONFIGCMD[13], "setmod," + Model + "\n");
        EXPECT_EQ(Form->CONFIGCMD[14], "*sav,0\n");
        EXPECT_EQ(Form->CONFIGCMD[15], "*idn?\n");
        Tick();
        TezPumpEvents(50);
        EXPECT_EQ(Source.Line.ReadAvailable(), "");
        EXPECT_EQ(MemoLines().size(), 13);
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(Terminal, ClosedPortOnlyLogsAndAClickRestartsTheDownload) {
    TPtyCommandPort Source;
    Form->Button3->click();
    for (int I = 0; I < 5; ++I)
        Tick();
    const QByteArray FirstFive = DefaultDownload().mid(0, 5).join("").toLatin1();
    EXPECT_EQ(Source.Line.ReadFor(static_cast<int>(FirstFive.size())), FirstFive);
    Form->Button3->click();
    EXPECT_EQ(Form->CONFIG_CNT, 0);
    Tick();
    EXPECT_EQ(Source.Line.ReadFor(13), "setpower,500\n");

    Source.Port.SetOpen(false);
    Form->Memo1->clear();
    while (Form->Timer1->isActive())
        Tick();
    EXPECT_EQ(MemoLines(), WithoutLineEnds(DefaultDownload().mid(1)) << "Transfer done!");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();

    // Without any command port as well.
    COMMAND_PORT = nullptr;
    Form->Button3->click();
    while (Form->Timer1->isActive())
        Tick();
    EXPECT_EQ(MemoLines().size(), 11 + 1 + 12 + 1);
    EXPECT_TRUE(Errors.isEmpty());
}

} // namespace

namespace {

TEST_F(Terminal, SerialCommandIsLoggedAtOnceAndItsAnswerWhenItComes) {
    Form.reset();
    TMainWindowHost Host;
    Form5->Button2->click();
    EXPECT_EQ(Form5->Memo1->toPlainText(), "*idn?");
    EXPECT_EQ(Host.Source.ReadFor(6), "*idn?\n");

    Form5->Edit3->setText("SOUR:VOLTAC,230\xC2\xB0");
    Form5->Button2->click();
    EXPECT_EQ(Host.Source.ReadFor(17), "SOUR:VOLTAC,230\xB0\n");
    Host.Source.Write("Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08\r\n");
    ASSERT_TRUE(TezWaitUntil([] { return Form5->Memo1->blockCount() == 3; }));
    EXPECT_EQ(Form5->Memo1->toPlainText(),
              "*idn?\nSOUR:VOLTAC,230\xC2\xB0\n> Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(Terminal, GpibCommandLogsTheAnswerFirst) {
    TGpibLibrary Gpib("sim/libtez-gpib-sim.so");
    ASSERT_TRUE(Gpib.Loaded());
    Gpib.Entry<void (*)()>("tezsim_gpib_reset")();
    OpenDevice(GPIB_ADDR, IO_TYPE);
    ASSERT_GT(DEVHANDLE, 0);

    Form->Button2->click();
    const QStringList Lines = MemoLines();
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_TRUE(Lines[0].startsWith("Korvan Zedededuro GmbH,")) << Lines[0].toStdString();
    EXPECT_EQ(Lines[1], "*idn?");
    EXPECT_FALSE(GPIBCALLINPROGRESS);
    EXPECT_EQ(Form->ErrBox->count(), 0);
}

TEST_F(Terminal, OnlyTheCommandIsLoggedWhenNothingCanTakeIt) {
    TPtyCommandPort Source;
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
    };
    const Case Cases[] = {
        {"no command port", [] { COMMAND_PORT = nullptr; }},
        {"port closed", [&Source] { Source.Port.SetOpen(false); }},
        {"no GPIB library", [] { SERIAL = false; }},
        {"GPIB call in progress",
         [] {
             SERIAL = false;
             GPIB_DLL = true;
             GPIBCALLINPROGRESS = true;
         }},
    };
    for (const Case& C : Cases) {
        ResetChannelGlobals();
        COMMAND_PORT = &Source.Port;
        C.Arrange();
        Form->Memo1->clear();
        Form->Button2->click();
        EXPECT_EQ(MemoLines(), QStringList{"*idn?"}) << C.Name;
    }
    EXPECT_TRUE(GPIBCALLINPROGRESS) << "the other call still owns the bus";
    TezPumpEvents(50);
    EXPECT_EQ(Source.Line.ReadAvailable(), "");
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(Terminal, SaveLogWritesWindows1252WithCrLf) {
    QTemporaryDir Dir;
    const QString FileName = Dir.filePath("terminal.txt");
    Form->LogLine("*idn?");
    Form->LogLine(QString::fromUtf8("> 230.0\xC2\xB0 \xE2\x82\xAC\r\n"));
    Form->LogLine("Transfer done!");
    Form->SaveLog(FileName);
    QFile F(FileName);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("*idn?\r\n> 230.0\xB0 \x80\r\nTransfer done!\r\n"));

    EXPECT_THROW(Form->SaveLog(Dir.filePath("missing/terminal.txt")), EFileError);
    ASSERT_NE(Form->findChild<QPushButton*>("SaveLogButton"), nullptr);
    EXPECT_EQ(Form->SaveLogButton->text(), "Save Log");
}

} // namespace
