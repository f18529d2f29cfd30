// The main job end to end: the program connects to tez-sim, shows live
// measured values and a changed setpoint comes back through the read-back.
#include "mainwindow_fixture.h"

#include "simprocess.h"
#include "tezcomport.h"

#include <QLabel>

#include <QTest>
#include <QTimer>

namespace {

TEST_F(MainWindowTest, ConnectsToTheSimulatedSourceAndReadsASetpointBack) {
    SimProcessOptions Options;
    Options.Model = "3p";
    Options.PortDir = PortDir.Path().toStdString();
    SimProcess Sim(Options);
    ASSERT_TRUE(Sim.Running()) << Sim.Error();

    TForm1& F = Create();
    ASSERT_TRUE(F.TezComPort1->Open());
    F.BitBtn7->click();
    ASSERT_TRUE(F.Timer1->isActive());

    ASSERT_TRUE(TezWaitUntil([] { return MOD_STR == "TEZ-1500-PS" && OPT_STR.contains("3P"); }));
    EXPECT_TRUE(Shown(F.Label28)); // three-phase layout
    ASSERT_TRUE(
        TezWaitUntil([] { return Text("Edit31").endsWith('V') && Text("Edit14").endsWith('V'); }));
    EXPECT_TRUE(Text("Edit1").endsWith('V'));
    EXPECT_EQ(Form10->Field("Edit31")->text(), Text("Edit31"));

    F.BitBtn1->click(); // "Output OFF" switches the output on
    ASSERT_TRUE(TezWaitUntil([&] { return Shown(F.BitBtn2); }));
    F.Edit14->setText("115");
    QTest::keyClick(F.Edit14, Qt::Key_Return);
    ASSERT_TRUE(TezWaitUntil([] { return Text("Edit14").startsWith("115.0"); }));
    EXPECT_TRUE(TezWaitUntil([] { return Text("Edit1").startsWith("11"); }));
    EXPECT_TRUE(F.Timer1->isActive());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

} // namespace
