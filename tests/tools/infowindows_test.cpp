// The device information, splash and about windows.
#include "aboutwindow.h"
#include "deviceinfowindow.h"
#include "splashwindow.h"

#include "identity.h"
#include "mainwindowhost.h"
#include "toolsfixture.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Checks three small dialogs by reading their labels, flags and timers. The device information is
// first tested end to end: a pty answers the identification query, the reply fills the session's
// identity, and the main window's action opens a modal dialog on it. The other tests build a
// window directly and click its button or call its tick, so none of them waits for real time to
// pass.
class InfoWindows : public ToolsTest {};

// Looks the labels up by object name because withModal() hands over a plain QWidget. The order of
// the names fixes the order of the expected lists, and each name must exist in the form.
QStringList valueTexts(QWidget* form) {
    QStringList texts;
    for (const char* name :
         {"manufacturerLabel", "modelLabel", "serialLabel", "revisionLabel", "optionsLabel"})
        texts << form->findChild<QLabel*>(name)->text();
    return texts;
}

TEST_F(InfoWindows, DeviceInfoShowsTheDecodedIdentityAndDashesAfterADisconnect) {
    MainWindowHost host;
    host.connectAs("Korvan Zedededuro GmbH,TEZ-6000-PS,4711,3.08");
    ASSERT_TRUE(
        tezWaitUntil([&] { return host.window->model().identity().model == "TEZ-6000-PS"; }));
    host.window->controller().readAnswer(32, "3P,OT1");

    const auto openDevice = [&host] {
        host.window->findChild<QAction*>("deviceInfoAction")->trigger();
    };
    const QStringList identity = {"Korvan Zedededuro GmbH", "TEZ-6000-PS", "4711", "3.08",
                                  "3P,OT1"};
    MainWindowHost::withModal(openDevice, [&](QWidget* modal) {
        EXPECT_NE(qobject_cast<DeviceInfoWindow*>(modal), nullptr);
        EXPECT_EQ(modal->windowTitle(), "Device Info");
        EXPECT_TRUE(tezWaitUntil([&] { return valueTexts(modal) == identity; }))
            << valueTexts(modal).join('|').toStdString();
    });
    EXPECT_EQ(host.window->findChild<DeviceInfoWindow*>(), nullptr);

    host.window->findChild<QPushButton*>("disconnectButton")->click();
    const QStringList dashes = {"---", "---", "---", "---", "---"};
    MainWindowHost::withModal(openDevice, [&](QWidget* modal) {
        EXPECT_TRUE(tezWaitUntil([&] { return valueTexts(modal) == dashes; }))
            << valueTexts(modal).join('|').toStdString();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(InfoWindows, DeviceInfoShowsTheValuesOfItsLastPaint) {
    SourceIdentity identity = SourceIdentity::disconnected();
    DeviceInfoWindow form(identity);
    identity.maker = "First";
    // grab() renders the form and so runs its paintEvent() without showing it. A changed identity
    // appears only after the next grab.
    form.grab();
    EXPECT_EQ(form.manufacturerLabel->text(), "First");
    identity.maker = "Second";
    EXPECT_EQ(form.manufacturerLabel->text(), "First");
    form.grab();
    EXPECT_EQ(form.manufacturerLabel->text(), "Second");

    form.show();
    form.closeButton->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(InfoWindows, SplashShowsTheVersionAndRemovesItselfOnItsFirstTick) {
    // QPointer turns null when the window is deleted, so the last check never touches a dead
    // object.
    QPointer<SplashWindow> splash = new SplashWindow;
    EXPECT_EQ(splash->windowTitle(), "Info");
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(splash->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(splash->panel.versionLabel->text(), "Version 3.06");
    EXPECT_EQ(splash->panel.title->text(), "TEZ Control");
    EXPECT_EQ(splash->panel.maker->text(), "Korvan Zedededuro GmbH");
    EXPECT_FALSE(splash->panel.logoLabel->pixmap().isNull());
    EXPECT_TRUE(splash->closeTimer->isActive());
    EXPECT_EQ(splash->closeTimer->interval(), 3000);

    splash->show();
    // Calls the tick directly instead of waiting the 3000 ms.
    splash->closeTick();
    EXPECT_FALSE(splash->isVisible());
    // A deferred delete normally waits for the event loop, which does not run here, so it is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST_F(InfoWindows, AboutShowsVersionAndFirmwareAndCloses) {
    AboutWindow about;
    EXPECT_EQ(about.windowTitle(), "Info");
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(about.panel.versionLabel->text(), "Version 3.06");
    EXPECT_EQ(about.firmwareLabel->text(), "For TEZ-Power Source > 3.07");
    EXPECT_EQ(about.panel.title->text(), "TEZ Control");
    EXPECT_FALSE(about.panel.logoLabel->pixmap().isNull());
    about.show();
    about.closeButton->click();
    EXPECT_FALSE(about.isVisible());
}

} // namespace
