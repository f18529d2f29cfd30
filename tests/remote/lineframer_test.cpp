#include "lineframer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<QByteArray> takeAll(LineFramer& framer) {
    std::vector<QByteArray> lines;
    while (auto line = framer.takeLine())
        lines.push_back(line->overlong ? QByteArray("<overlong>") : line->text);
    return lines;
}

TEST(LineFramer, LfEndsALineAndACrBeforeItIsDropped) {
    LineFramer framer;
    framer.feed("*idn?\r\nmeas:v");
    EXPECT_EQ(takeAll(framer), std::vector<QByteArray>{"*idn?"});
    framer.feed("olt?\n\nSOUR:VOLTAC,230\r");
    // A lone CR is no line end; an empty line is a line.
    EXPECT_EQ(takeAll(framer), (std::vector<QByteArray>{"meas:volt?", ""}));
    framer.feed("\n");
    EXPECT_EQ(takeAll(framer), std::vector<QByteArray>{"SOUR:VOLTAC,230"});
}

TEST(LineFramer, AnOverlongLineIsReportedOnceAndTheNextLineComesThrough) {
    LineFramer framer(16);
    // Without its line end, in pieces: held no longer than the limit.
    for (int i = 0; i < 100; ++i) {
        framer.feed(QByteArray(10, 'x'));
        const auto lines = takeAll(framer);
        EXPECT_LE(framer.held(), 16 + 10);
        EXPECT_EQ(lines.size(), i == 1 ? 1U : 0U) << i;
    }
    framer.feed("xx\n*idn?\n");
    EXPECT_EQ(takeAll(framer), std::vector<QByteArray>{"*idn?"});
    // One that comes whole with its line end.
    framer.feed(QByteArray(40, 'y') + "\nOUTP,0\n");
    EXPECT_EQ(takeAll(framer), (std::vector<QByteArray>{"<overlong>", "OUTP,0"}));
}

} // namespace
