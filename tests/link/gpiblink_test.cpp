// The GPIB link without its driver library.
#include "gpibgate.h"
#include "gpiblink.h"
#include "gpibqueue.h"
#include "manualclock.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(GpibLink, WithoutTheDriverLibraryItDoesNotOpen) {
    GpibQueue queue;
    GpibLink link(queue);
    QString whyNot;
    EXPECT_FALSE(link.open(&whyNot));
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(whyNot.isEmpty());
    EXPECT_EQ(queue.pending(), 0) << "no open is posted";

    link.device().setLibraryLoaded(true);
    EXPECT_TRUE(link.open());
    EXPECT_TRUE(link.isOpen());
}

// Queries over GPIB are paced on the link's clock: the next one goes one
// tick after the previous one left, and only once its call has ended; calls
// posted meanwhile keep their place behind it.
TEST(GpibLink, QueriesGoOneTickApartAndAfterThePreviousCall) {
    ManualClock clock;
    GpibQueue queue;
    GpibLink link(queue, clock);
    QStringList heard;
    const auto note = [&](const char* what) {
        return [&heard, what](const LinkAnswer& answer) {
            heard << QString("%1 %2").arg(what).arg(static_cast<int>(answer.outcome));
        };
    };
    const QString timedOut = QString::number(static_cast<int>(LinkAnswer::Outcome::TimedOut));
    {
        GpibGate gate(queue); // the bus is busy with an earlier call
        link.ask("A?\n", nullptr, note("A"));
        link.ask("B?\n", nullptr, note("B"));
        link.post([](GpibDevice&) { return QByteArray("C"); }, nullptr,
                  [&](const QByteArray& r) { heard << r; });
        EXPECT_EQ(queue.pending(), 2) << "A goes to the queue; B waits for A, C behind B";
        clock.advanceMs(500); // A leaves only now, when the gate opens
    }
    ASSERT_TRUE(tezWaitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList{"A " + timedOut}); // no library: an empty read
    EXPECT_TRUE(link.busy());
    for (const int step : {30, 29}) { // 59 ms after A left
        clock.advanceMs(step);
        tezPumpEvents(80); // the link's wake-up runs on the real clock
        EXPECT_EQ(heard.size(), 1) << "B went too early";
    }
    clock.advanceMs(1);
    ASSERT_TRUE(tezWaitUntil([&] { return heard.size() == 3; }));
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_EQ(heard, (QStringList{"A " + timedOut, "B " + timedOut, "C"}));
    EXPECT_FALSE(link.busy());

    // A query whose asker is gone is heard by nobody; a close ends the queries
    // still waiting as lost and lets the other calls behind them go.
    auto asker = std::make_unique<QObject>();
    clock.advanceMs(60);
    link.ask("D?\n", nullptr, note("D"));
    link.ask("E?\n", asker.get(), note("E"));
    link.ask("F?\n", nullptr, note("F"));
    link.post([](GpibDevice&) { return QByteArray("G"); }, nullptr,
              [&](const QByteArray& r) { heard << r; });
    asker.reset();
    ASSERT_TRUE(gpibSettled(queue));
    link.close();
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_EQ(
        heard.mid(3),
        (QStringList{"D " + timedOut,
                     "F " + QString::number(static_cast<int>(LinkAnswer::Outcome::Lost)), "G"}));
    EXPECT_FALSE(link.busy());
}

} // namespace
