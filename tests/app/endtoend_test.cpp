// The main job end to end: the program connects to tez-sim, shows live
// measured values and a changed setpoint comes back through the read-back.
#include "mainwindow_fixture.h"

#include "comport.h"
#include "simprocess.h"

#include <QLabel>

#include <QTest>
#include <QTimer>

namespace {

TEST_F(MainWindowTest, ConnectsToTheSimulatedSourceAndReadsASetpointBack) {
    SimProcessOptions options;
    options.model = "1p";
    options.portDir = portDir.path().toStdString();
    SimProcess sim(options);
    ASSERT_TRUE(sim.running()) << sim.error();

    MainWindow& f = create();
    ASSERT_TRUE(f.sourcePort->open());
    button("connectButton")->click();
    ASSERT_TRUE(f.pollTimer->isActive());

    ASSERT_TRUE(pollUntil([] { return window->model().identity().model == "TEZ-0400-PS"; }));
    ASSERT_TRUE(pollUntil(
        [] { return text("voltage1Field").endsWith('V') && text("acVoltageEdit").endsWith('V'); }));
    EXPECT_TRUE(shown(label("settingsPhase1Label"))); // one-phase layout
    EXPECT_FALSE(window->model().threePhase());
    EXPECT_EQ(window->bigMeasures()->findChild<QLineEdit*>("voltage1Field")->text(),
              text("voltage1Field"));

    // Both go in the same end slot; the read-back after it shows them.
    button("turnOutputOnButton")->click(); // "Output OFF" switches the output on
    f.setpointField(Setting::AcVoltage, ALL_PHASES)->setText("115");
    QTest::keyClick(f.setpointField(Setting::AcVoltage, ALL_PHASES), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([] {
        return text("acVoltageEdit").startsWith("115.0") && shown(button("turnOutputOffButton"));
    }));
    EXPECT_TRUE(pollUntil([] { return text("voltage1Field").startsWith("11"); }));
    EXPECT_TRUE(f.connected());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
