// The state window: its store and recall commands over serial and GPIB and
// its controls while the main window is not connected.
#include "tform9.h"

#include "mainwindowhost.h"
#include "toolsfixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

class States : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        Form = std::make_unique<TForm9>();
        for (QWidget* W : std::initializer_list<QWidget*>{Form->Button1, Form->Button4,
                                                          Form->Button18, Form->Edit3})
            W->setEnabled(true);
    }
    void TearDown() override {
        Form.reset();
        ToolsTest::TearDown();
    }

    std::unique_ptr<TForm9> Form;
};

struct Press {
    const char* Number;
    QPushButton* TForm9::*Button;
    const char* Sent;
};
const Press Presses[] = {
    {"3", &TForm9::Button4, "*SAV,3\n"},   {"", &TForm9::Button4, "*SAV,\n"},
    {"12", &TForm9::Button1, "*RCL,12\n"}, {"7", &TForm9::Button18, "*RCL,0\n"},
    {"", &TForm9::Button18, "*RCL,0\n"},
};

TEST_F(States, EachButtonSendsItsCommandOverSerial) {
    TPtyCommandPort Source;
    for (const Press& P : Presses) {
        Form->Edit3->setText(P.Number);
        (Form.get()->*P.Button)->click();
        EXPECT_EQ(Source.Line.ReadFor(static_cast<int>(qstrlen(P.Sent))), P.Sent);
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();

    Source.Port.SetOpen(false);
    Form->Button4->click();
    EXPECT_EQ(Errors, QStringList{"Port not open"});
}

TEST_F(States, OverGpibEachPressOpensTheDeviceAndEndsWithClearAndLocal) {
    TGpibLibrary Gpib("tests/libfake_gpib_full.so");
    ASSERT_TRUE(Gpib.Loaded());
    Gpib.Entry<void (*)()>("fake_reset")();
    const auto LastWrite = Gpib.Entry<const char* (*)()>("fake_last_write");
    const auto Clears = Gpib.Entry<int (*)()>("fake_clears");
    const auto Locals = Gpib.Entry<int (*)()>("fake_locals");

    int Count = 0;
    for (const Press& P : Presses) {
        NewDevice();
        Form->Edit3->setText(P.Number);
        (Form.get()->*P.Button)->click();
        ++Count;
        EXPECT_EQ(DEVHANDLE, 105) << P.Sent;
        EXPECT_STREQ(LastWrite(), P.Sent);
        EXPECT_EQ(Clears(), Count);
        EXPECT_EQ(Locals(), Count);
        EXPECT_FALSE(GPIBCALLINPROGRESS);
    }

    // Another GPIB call owns the bus: the command is dropped, nothing more.
    GPIBCALLINPROGRESS = true;
    Form->Button18->click();
    EXPECT_STREQ(LastWrite(), Presses[std::size(Presses) - 1].Sent);
    EXPECT_EQ(Clears(), Count);
    EXPECT_TRUE(GPIBCALLINPROGRESS);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(States, ControlsStayDisabledWhenOpenedWhileDisconnected) {
    Form = std::make_unique<TForm9>();
    EXPECT_EQ(Form->windowTitle(), "State");
    EXPECT_EQ(Form->Label16->text(), "State Nr.:");
    EXPECT_EQ(Form->Edit3->text(), "0");
    EXPECT_EQ(Form->Button4->text(), "SAV State");
    EXPECT_EQ(Form->Button1->text(), "RCL State");
    EXPECT_EQ(Form->Button18->text(), "RCL State 0");
    Form.reset();

    TMainWindowHost Host;
    TMainWindowHost::WithModal(
        [] { Form1->findChild<QAction*>("States1")->trigger(); },
        [](QWidget* Modal) {
            ASSERT_EQ(Modal, Form9);
            for (const char* Name : {"Button1", "Button4", "Button18", "Edit3"})
                EXPECT_FALSE(Modal->findChild<QWidget*>(Name)->isEnabled()) << Name;
        });
    EXPECT_EQ(Form9, nullptr);
    TezPumpEvents(20);
    EXPECT_EQ(Host.Source.ReadAvailable(), "");
}

} // namespace
