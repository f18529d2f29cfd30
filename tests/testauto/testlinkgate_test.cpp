// "@COM" lines reach the source when the instrument port leads to it (the
// same COM number, or another link to the same device): they go through
// the source's gate then, and only then.
#include "comport.h"
#include "controlled.h"
#include "ptypair.h"
#include "seriallink.h"
#include "session.h"
#include "sourcegate.h"
#include "testlink.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(SessionTestLink, AnInstrumentLineForTheSourceGoesThroughItsGate) {
    TezPortDir ports;
    TezPtyPair source(2, &ports);
    TezPtyPair meter(4, &ports);
    Session session;
    session.station.limits.maxVoltageAC = 250;
    Controlled controlled(session);
    SessionTestLink link(controlled.controller);
    const QByteArray beyond = "SOUR:VOLTAC,300\n";
    const QByteArray meterLine = ":SENS:FUNC 'VOLT:DC'\n";

    // COM3 another link to the source's device, then the meter's own.
    ports.link(3, source.slavePath());
    session.instrumentPort()->port().setPort(3);
    ASSERT_TRUE(session.instrumentIsSource());
    ASSERT_TRUE(session.instrument().open());
    EXPECT_THROW(link.sendToInstrument(beyond), GateRefusal);
    EXPECT_THROW(link.sendToInstrument(meterLine), GateRefusal) << "a line the gate does not know";
    EXPECT_THROW(link.ask(true, "SOUR:VOLTAC,300;MEAS:VOLT?\n", nullptr, {}, 0), GateRefusal);
    EXPECT_EQ(source.readAvailable(), "") << "nothing reached the source";
    session.instrument().close();

    session.instrumentPort()->port().setPort(4);
    EXPECT_FALSE(session.instrumentIsSource());
    ASSERT_TRUE(session.instrument().open());
    link.sendToInstrument(meterLine);
    EXPECT_EQ(meter.readFor(meterLine.size()), meterLine);
}

} // namespace
