// The test engine's GPIB path against the GPIB substitute library, through
// the session's GPIB link and its real device operations.
#include "controlled.h"
#include "enginefixture.h"

#include "gpib32.h"
#include "gpibgate.h"
#include "gpiblink.h"
#include "numbertext.h"
#include "required.h"
#include "session.h"
#include "testlink.h"

#include "qtprint.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs one GPIB step with the source on either kind of channel. The tick only queues the calls;
// the result row appears once the queue has settled, and afterwards the link is back at address 5.
TEST(GpibSubstitute, GpibStepReadsTheMeterAtItsAddressThenReturns) {
    const QString library = QStringLiteral(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    ASSERT_TRUE(isBuilt(library));
    // Set before the probe, so that the substitute and its addresses are in force when GPIB is
    // first used. Meter and source need different addresses to be told apart.
    setenv("TEZ_GPIB_LIBRARY", library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_METER_ADDRESS", "12", 1);
    setenv("TEZ_SIM_GPIB_ADDRESS", "5", 1);

    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial channel" : "GPIB channel");
        EngineFixture f;
        Session session;
        session.settings.ioType = serial ? IO_SERIAL : IO_GPIB_BY_ADDRESS;
        ASSERT_TRUE(session.probeGpib(true));
        // The device the GPIB steps return to, by address on either link.
        session.gpib().setDevice(IO_GPIB_BY_ADDRESS, 5, session.settings.deviceName);
        ASSERT_TRUE(session.gpib().open());
        // Opening is queued too; the step must not start before the source's device is open.
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        Controlled controlled(session);
        SessionTestLink link(controlled.controller);
        TestEngine engine(f.steps, f.results, f.view, link, f.clock);

        f.setStep(1, "@GPIB12 READ?", {"0", "0", "0", "-1000", "1000"});
        // Show 2 puts the raw answer into the row, which the pattern below needs. It accepts a
        // line such as "+2.30123E+02" with its line end.
        f.setCell(1, COL_SHOW, "2");
        engine.start();
        engine.tick();
        EXPECT_TRUE(f.results.gridRowCount() == 1) << "evaluated when the calls come back";
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        ASSERT_EQ(f.results.gridRowCount(), 2);

        const QString raw = f.resultRow(1)[3];
        EXPECT_TRUE(QRegularExpression("^[+-]\\d\\.\\d+E[+-]\\d+\\r?\\n$").match(raw).hasMatch())
            << "[" << raw.toStdString() << "]";
        EXPECT_DOUBLE_EQ(engine.state().measured, 0.0) << "reset at the end of the tick";
        EXPECT_EQ(f.resultRow(1)[5], "") << "the external format reads the SCPI number";
        EXPECT_EQ(session.gpib().address(), 5);
        // The configured device is open again: the source answers.
        QByteArray identity;
        session.gpib().ask("*IDN?\n", nullptr,
                           [&identity](const LinkAnswer& answer) { identity = answer.line; });
        // The callback writes to the local variable by reference, so the queue must settle before
        // it is read.
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        EXPECT_TRUE(identity.contains(",TEZ-")) << identity.toStdString();
        EXPECT_FALSE(link.busy());
        EXPECT_EQ(session.commandIsSerial(), serial);
        session.gpib().close();
        // The close must have run before the library is released, and each round then starts with
        // a fresh load.
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        freeDLL();
    }
    unsetenv("TEZ_GPIB_LIBRARY");
}

// A step for the source's own address goes through the source's gate like
// any other line for it; a step for another instrument does not.
TEST(GpibSubstitute, AStepForTheSourcesOwnAddressPassesTheGate) {
    const QString library = QStringLiteral(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    ASSERT_TRUE(QFile::exists(library)) << "the GPIB substitute is not built";
    setenv("TEZ_GPIB_LIBRARY", library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_METER_ADDRESS", "12", 1);
    setenv("TEZ_SIM_GPIB_ADDRESS", "5", 1);
    {
        // The inner block destroys engine, link and session before the library is released below.
        EngineFixture f;
        Session session;
        session.settings.ioType = IO_SERIAL;
        // Makes 5 the source's own address although its channel is serial; this is what brings
        // step 2 under the gate.
        session.settings.gpibAddress = 5;
        session.applySettings();
        ASSERT_TRUE(session.probeGpib(true));
        session.gpib().setDevice(IO_GPIB_BY_ADDRESS, 5, session.settings.deviceName);
        ASSERT_TRUE(session.gpib().open());
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        // Below the 300 V of step 2, so the gate has a reason to refuse it.
        session.station.limits.maxVoltageAC = 250;
        Controlled controlled(session);
        SessionTestLink link(controlled.controller);
        TestEngine engine(f.steps, f.results, f.view, link, f.clock);
        f.setStep(1, "@GPIB12 :SENS:FUNC 'VOLT:DC'");
        // The address is written "05" and still has to be recognised as 5.
        f.setStep(2, "@GPIB05 SOUR:VOLTAC,300");
        f.setStep(3, "END");
        engine.start();
        // Ten ticks are more than three steps need; the bound keeps a run that does not end from
        // hanging the test.
        for (int tick = 0; tick < 10 && !engine.ended(); ++tick) {
            engine.tick();
            ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        }
        // Step 1, addressed to the meter at 12, went through; only step 2 stopped the run.
        EXPECT_EQ(engine.stoppedAtStep(), 2);
        EXPECT_TRUE(engine.stopReason().startsWith(
            "'SOUR:VOLTAC,300' not sent: above the station's MaxVoltageAC 250 V"))
            << engine.stopReason().toStdString();
        QByteArray setpoint;
        // Asks the source itself: its setpoint is still 230 V, so the 300 V did not reach it.
        session.gpib().ask("SOUR:VOLTAC?\n", nullptr,
                           [&setpoint](const LinkAnswer& answer) { setpoint = answer.line; });
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
        EXPECT_TRUE(setpoint.startsWith("230.0V")) << setpoint.toStdString();
        session.gpib().close();
        ASSERT_TRUE(gpibSettled(session.gpibQueue()));
    }
    freeDLL();
    unsetenv("TEZ_GPIB_LIBRARY");
}

} // namespace
