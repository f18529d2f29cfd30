#include "comport.h"
#include "ptypair.h"

#include <gtest/gtest.h>

namespace {

// The listed ports among those this test set up, in the order listed.
QStringList listed(const QStringList& ours) {
    QStringList all;
    tezEnumAccessiblePorts(all);
    QStringList found;
    for (const QString& port : all) {
        if (ours.contains(port))
            found << port;
    }
    for (int i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].toInt(), all[i].toInt());
    return found;
}

} // namespace

TEST(TezEnumAccessiblePorts, ListsFreePortsOnlyAndNotOneThisProgramHolds) {
    TezPortDir dir;
    TezPtyPair low(7, &dir);
    TezPtyPair high(12, &dir);
    dir.link(8, dir.path() + "/gone");
    dir.link(9, "/dev/null"); // exists, but is not a serial line
    const QStringList ours{"7", "8", "9", "12"};

    EXPECT_EQ(listed(ours), (QStringList{"7", "12"}));
    {
        ComPort port;
        port.setPort(7);
        port.setOpen(true);
        ASSERT_TRUE(port.open());
        // Also as root, whom the exclusive-use flag does not stop.
        EXPECT_EQ(listed(ours), QStringList{"12"});
    }
    EXPECT_EQ(listed(ours), (QStringList{"7", "12"}));
}
