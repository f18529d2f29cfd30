// The GPIB queue: calls in the order posted, counted as pending until the
// last has come back, and results dropped for a window that is gone.
#include "gpibgate.h"
#include "gpibqueue.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(GpibQueue, CallsRunInOrderAndCountAsPendingUntilTheLastIsBack) {
    GpibQueue queue;
    std::vector<int> ran; // written by the worker only, read after it is idle
    QStringList delivered;
    QObject window;
    auto closedWindow = std::make_unique<QObject>();
    GpibGate busy(queue);
    for (int call = 1; call <= 4; ++call) {
        QObject* context = call == 2 ? closedWindow.get() : call == 3 ? nullptr : &window;
        queue.post(
            [call, &ran] {
                ran.push_back(call);
                return QByteArray::number(call);
            },
            context, [&delivered](const QByteArray& result) { delivered << result; });
    }
    closedWindow.reset();
    EXPECT_EQ(queue.pending(), 5);
    busy.open();
    ASSERT_TRUE(gpibSettled(queue));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4})) << "a gone window's call still runs";
    EXPECT_EQ(delivered, (QStringList{"1", "3", "4"})) << "its result is dropped";
    EXPECT_EQ(queue.pending(), 0);
}

} // namespace
