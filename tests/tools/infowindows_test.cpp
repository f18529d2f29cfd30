// The device information, splash and about windows.
#include "tform3.h"
#include "tform90.h"
#include "tform91.h"

#include "mainwindowhost.h"
#include "toolsfixture.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

class InfoWindows : public ToolsTest {};

QStringList ValueTexts(QWidget* Form) {
    QStringList Texts;
    for (const char* Name : {"Label6", "Label7", "Label8", "Label9", "Label10"})
        Texts << Form->findChild<QLabel*>(Name)->text();
    return Texts;
}

TEST_F(InfoWindows, DeviceInfoShowsTheDecodedIdentityAndDashesAfterADisconnect) {
    TMainWindowHost Host;
    Host.ConnectAs("Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08");
    ASSERT_TRUE(TezWaitUntil([] { return MOD_STR == "TEZ-6000-PS"; }));
    OPT_STR = "3P,OT1";

    const auto OpenDevice = [] { Form1->findChild<QAction*>("Device1")->trigger(); };
    const QStringList Identity = {"Korvan Zedededuro GmbH", "TEZ-6000-PS", "4711", "3.08",
                                  "3P,OT1"};
    TMainWindowHost::WithModal(OpenDevice, [&](QWidget* Modal) {
        EXPECT_EQ(Modal, Form3);
        EXPECT_EQ(Modal->windowTitle(), "Device Info");
        EXPECT_TRUE(TezWaitUntil([&] { return ValueTexts(Modal) == Identity; }))
            << ValueTexts(Modal).join('|').toStdString();
    });
    EXPECT_EQ(Form3, nullptr);

    Form1->BitBtn8->click();
    const QStringList Dashes = {"---", "---", "---", "---", "---"};
    TMainWindowHost::WithModal(OpenDevice, [&](QWidget* Modal) {
        EXPECT_TRUE(TezWaitUntil([&] { return ValueTexts(Modal) == Dashes; }))
            << ValueTexts(Modal).join('|').toStdString();
    });
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(InfoWindows, DeviceInfoShowsTheValuesOfItsLastPaint) {
    TForm3 Form;
    MAN_STR = "First";
    Form.grab();
    EXPECT_EQ(Form.Label6->text(), "First");
    MAN_STR = "Second";
    EXPECT_EQ(Form.Label6->text(), "First");
    Form.grab();
    EXPECT_EQ(Form.Label6->text(), "Second");

    Form.show();
    Form.Button1->click();
    EXPECT_FALSE(Form.isVisible());
}

TEST_F(InfoWindows, SplashShowsTheVersionAndRemovesItselfOnItsFirstTick) {
    QPointer<TForm90> Splash = new TForm90;
    EXPECT_EQ(Form90, Splash.data());
    EXPECT_EQ(Splash->windowTitle(), "Info");
    EXPECT_TRUE(Splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Splash->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(Splash->Panel.Label3->text(), "Version 3.06");
    EXPECT_EQ(Splash->Panel.Title->text(), "TEZ Control");
    EXPECT_EQ(Splash->Panel.Maker->text(), "Korvan Zedededuro GmbH");
    EXPECT_FALSE(Splash->Panel.Image1->pixmap().isNull());
    EXPECT_TRUE(Splash->Timer1->isActive());
    EXPECT_EQ(Splash->Timer1->interval(), 3000);

    Splash->show();
    Splash->Timer1Timer();
    EXPECT_FALSE(Splash->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Splash.isNull());
    EXPECT_EQ(Form90, nullptr);
}

TEST_F(InfoWindows, AboutShowsVersionAndFirmwareAndCloses) {
    TForm91 About;
    EXPECT_EQ(About.windowTitle(), "Info");
    EXPECT_TRUE(About.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(About.Panel.Label3->text(), "Version 3.06");
    EXPECT_EQ(About.Label6->text(), "For TEZ-Power Source > 3.07");
    EXPECT_EQ(About.Panel.Title->text(), "TEZ Control");
    EXPECT_FALSE(About.Panel.Image1->pixmap().isNull());
    About.show();
    About.Button1->click();
    EXPECT_FALSE(About.isVisible());
}

} // namespace
