// The test engine's GPIB path against the GPIB substitute library, through
// the command channel's real device operations.
#include "enginefixture.h"

#include "gpib32.h"
#include "gpibchannel.h"
#include "numbertext.h"
#include "testlink.h"

#include "qtprint.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(GpibSubstitute, GpibStepReadsTheMeterAtItsAddressThenReturns) {
    const QString Library = QStringLiteral(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    if (!QFile::exists(Library))
        GTEST_SKIP() << "the GPIB substitute is not built";
    setenv("TEZ_GPIB_LIBRARY", Library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_METER_ADDRESS", "12", 1);
    setenv("TEZ_SIM_GPIB_ADDRESS", "5", 1);

    for (const bool Serial : {false, true}) {
        SCOPED_TRACE(Serial ? "serial channel" : "GPIB channel");
        TEngineFixture F;
        TChannelTestLink Link;
        TTestEngine Engine(F.Steps, F.Results, F.View, Link, F.Clock);
        GPIB_DLL = ProbeGpibLibrary();
        ASSERT_TRUE(GPIB_DLL);
        ASSERT_EQ(LoadDLL(), 0);
        IO_TYPE = 2;
        GPIB_ADDR = 5;
        OpenDevice(GPIB_ADDR, IO_TYPE);
        SERIAL = Serial;

        F.SetStep(1, "@GPIB12 READ?", {"0", "0", "0", "-1000", "1000"});
        F.SetCell(1, COL_SHOW, "2");
        Engine.Start();
        Engine.Tick();

        const QString Raw = F.ResultRow(1)[3];
        EXPECT_TRUE(QRegularExpression("^[+-]\\d\\.\\d+E[+-]\\d+\\r?\\n$").match(Raw).hasMatch())
            << "[" << Raw.toStdString() << "]";
        EXPECT_DOUBLE_EQ(TEST_RESULT, 0.0) << "reset at the end of the tick";
        EXPECT_EQ(F.ResultRow(1)[5], "") << "the external format reads the SCPI number";
        EXPECT_EQ(GPIB_ADDR, 5);
        // The configured device is open again: the source answers.
        QByteArray Identity;
        SERIAL = false;
        EXPECT_TRUE(DirectSend("*IDN?\n", &Identity));
        EXPECT_TRUE(Identity.contains(",TEZ-")) << Identity.toStdString();
        SERIAL = Serial;
        EXPECT_FALSE(GPIBCALLINPROGRESS);
        EXPECT_EQ(SERIAL, Serial);
        ResetChannelGlobals();
        FreeDLL();
    }
    unsetenv("TEZ_GPIB_LIBRARY");
}

} // namespace
