// The test engine's GPIB path against the GPIB substitute library, through
// the command channel's real device operations.
#include "enginefixture.h"

#include "gpib32.h"
#include "gpibchannel.h"
#include "gpibgate.h"
#include "numbertext.h"
#include "testlink.h"

#include "qtprint.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(GpibSubstitute, GpibStepReadsTheMeterAtItsAddressThenReturns) {
    const QString library = QStringLiteral(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    if (!QFile::exists(library))
        GTEST_SKIP() << "the GPIB substitute is not built";
    setenv("TEZ_GPIB_LIBRARY", library.toLocal8Bit().constData(), 1);
    setenv("TEZ_SIM_METER_ADDRESS", "12", 1);
    setenv("TEZ_SIM_GPIB_ADDRESS", "5", 1);

    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial channel" : "GPIB channel");
        EngineFixture f;
        GpibQueue queue;
        ChannelTestLink link;
        TestEngine engine(f.steps, f.results, f.view, link, f.clock);
        GPIB_DLL = probeGpibLibrary();
        ASSERT_TRUE(GPIB_DLL);
        ASSERT_EQ(loadDLL(), 0);
        IO_TYPE = 2;
        GPIB_ADDR = 5;
        openDevice(GPIB_ADDR, IO_TYPE);
        SERIAL = serial;

        f.setStep(1, "@GPIB12 READ?", {"0", "0", "0", "-1000", "1000"});
        f.setCell(1, COL_SHOW, "2");
        engine.start();
        engine.tick();
        EXPECT_TRUE(f.results.gridRowCount() == 1) << "evaluated when the calls come back";
        ASSERT_TRUE(gpibSettled());

        const QString raw = f.resultRow(1)[3];
        EXPECT_TRUE(QRegularExpression("^[+-]\\d\\.\\d+E[+-]\\d+\\r?\\n$").match(raw).hasMatch())
            << "[" << raw.toStdString() << "]";
        EXPECT_DOUBLE_EQ(engine.state().measured, 0.0) << "reset at the end of the tick";
        EXPECT_EQ(f.resultRow(1)[5], "") << "the external format reads the SCPI number";
        EXPECT_EQ(GPIB_ADDR, 5);
        // The configured device is open again: the source answers.
        QByteArray identity;
        SERIAL = false;
        EXPECT_TRUE(directSend("*IDN?\n", &identity));
        EXPECT_TRUE(identity.contains(",TEZ-")) << identity.toStdString();
        SERIAL = serial;
        EXPECT_FALSE(GPIBCALLINPROGRESS);
        EXPECT_EQ(SERIAL, serial);
        resetChannelGlobals();
        freeDLL();
    }
    unsetenv("TEZ_GPIB_LIBRARY");
}

} // namespace
