#include "ptypair.h"
#include "tezcomport.h"

#include <gtest/gtest.h>

namespace {

// The listed ports among those this test set up, in the order listed.
QStringList Listed(const QStringList& Ours) {
    QStringList All;
    TezEnumAccessiblePorts(All);
    QStringList Found;
    for (const QString& Port : All) {
        if (Ours.contains(Port))
            Found << Port;
    }
    for (int I = 1; I < All.size(); ++I)
        EXPECT_LT(All[I - 1].toInt(), All[I].toInt());
    return Found;
}

} // namespace

TEST(TezEnumAccessiblePorts, ListsFreePortsOnlyAndNotOneThisProgramHolds) {
    TezPortDir Dir;
    TezPtyPair Low(7, &Dir);
    TezPtyPair High(12, &Dir);
    Dir.Link(8, Dir.Path() + "/gone");
    Dir.Link(9, "/dev/null"); // exists, but is not a serial line
    const QStringList Ours{"7", "8", "9", "12"};

    EXPECT_EQ(Listed(Ours), (QStringList{"7", "12"}));
    {
        TTezComPort Port;
        Port.SetPort(7);
        Port.SetOpen(true);
        ASSERT_TRUE(Port.Open());
        // Also as root, whom the exclusive-use flag does not stop.
        EXPECT_EQ(Listed(Ours), QStringList{"12"});
    }
    EXPECT_EQ(Listed(Ours), (QStringList{"7", "12"}));
}
