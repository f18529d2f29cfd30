// The GPIB link without its driver library.
#include "gpiblink.h"
#include "gpibqueue.h"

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

} // namespace
