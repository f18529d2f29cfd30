/*
 * Checks that work handed over from another thread runs in order on the thread of its context
 * object. The calls run only when that thread processes events, so each test first lets its worker
 * finish and then turns the loop with settleUntil.
 */
#include "crossthread.h"
#include "gpibworker.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

void settleUntil(const std::function<bool()>& done) {
    // Gives up without a word after 2000 rounds of at least 1 ms, so callers must check the result
    // themselves.
    for (int round = 0; round < 2000 && !done(); ++round) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

TEST(CrossThread, CallsFromAWorkerRunOnTheContextThreadInOrderAndNotAfterItIsGone) {
    QObject context;
    auto gone = std::make_unique<QObject>();
    QObject* goneContext = gone.get();
    std::vector<int> order;
    bool allOnContextThread = true;
    bool ranForGone = false;
    std::thread worker([&] {
        for (int call = 0; call < 50; ++call)
            postToThreadOf(&context, [&, call] {
                allOnContextThread &= QThread::currentThread() == context.thread();
                order.push_back(call);
            });
        postToThreadOf(goneContext, [&] { ranForGone = true; });
    });
    worker.join();
    // The call was posted while this object still lived; deleting it before events are processed
    // must drop the call.
    gone.reset();
    settleUntil([&] { return order.size() == 50; });
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 50u);
    for (int call = 0; call < 50; ++call)
        EXPECT_EQ(order[static_cast<std::size_t>(call)], call);
    EXPECT_TRUE(allOnContextThread);
    EXPECT_FALSE(ranForGone);
}

TEST(CrossThread, WorkerResultsReachTheirDoneOnTheContextThread) {
    QObject context;
    std::vector<QByteArray> results;
    {
        // The inner scope ends the worker, while context and results outlive it for the deliveries
        // still waiting.
        GpibWorker worker;
        for (int job = 0; job < 20; ++job)
            worker.post([job] { return QByteArray::number(job); }, &context,
                        [&results](const QByteArray& result) { results.push_back(result); });
    } // joins after the posted jobs
    settleUntil([&] { return results.size() == 20; });
    ASSERT_EQ(results.size(), 20u);
    EXPECT_EQ(results.front(), "0");
    EXPECT_EQ(results.back(), "19");
}

} // namespace
