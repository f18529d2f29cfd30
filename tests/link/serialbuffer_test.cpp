/*
 * Checks, purely in memory and without opening a port, how received bytes are cut into lines, how
 * bytes to send are queued, and how line settings become termios flags. Received bytes go in
 * through feed(); a successful findLineEnd() then marks one line, and takeLine() removes just that
 * line, so the search has to come before each take. The tests share no state: each builds its own
 * buffer, queue or termios.
 */
#include "serialbuffer.h"
#include "serialtermios.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void feed(TezCommBuffer& buffer, const QByteArray& bytes) {
    std::memcpy(buffer.reserve(static_cast<std::size_t>(bytes.size())), bytes.constData(),
                static_cast<std::size_t>(bytes.size()));
    buffer.commit(static_cast<std::size_t>(bytes.size()));
}

QByteArray takeLine(TezCommBuffer& buffer) {
    // Sized from the line last found, so without one the result is empty. The resize to what
    // take() really delivered makes a short take visible in the comparison.
    QByteArray line(static_cast<qsizetype>(buffer.lineBytes()), '\0');
    line.resize(static_cast<qsizetype>(buffer.take(line.data(), buffer.lineBytes())));
    return line;
}

} // namespace

TEST(TezCommBuffer, FindsLineEndsSplitAcrossReadsAndKeepsThePartialLine) {
    TezCommBuffer buffer;
    const QByteArray end = "\r\n";
    feed(buffer, "ab\r");
    EXPECT_FALSE(buffer.findLineEnd(end));
    EXPECT_EQ(buffer.lineBytes(), 0u);
    // The buffer now holds "ab\r\ncd": the line is 4 bytes long, and the 2 bytes of "cd" stay
    // unread until their own line end arrives.
    feed(buffer, "\ncd");
    ASSERT_TRUE(buffer.findLineEnd(end));
    EXPECT_EQ(takeLine(buffer), "ab\r\n");
    // A failed search also sets lineBytes() back to 0, so the length of the line already taken
    // cannot be used again.
    EXPECT_FALSE(buffer.findLineEnd(end));
    EXPECT_EQ(buffer.lineBytes(), 0u);
    EXPECT_EQ(buffer.unread(), 2u);
    feed(buffer, "\r\nef\r\n");
    ASSERT_TRUE(buffer.findLineEnd(end));
    EXPECT_EQ(takeLine(buffer), "cd\r\n");
    ASSERT_TRUE(buffer.findLineEnd(end));
    EXPECT_EQ(takeLine(buffer), "ef\r\n");
    EXPECT_EQ(buffer.unread(), 0u);
}

TEST(TezCommBuffer, StaysSmallWhenAPartialLineIsAlwaysPending) {
    // Every read ends inside a line, so the buffer never reads empty.
    TezCommBuffer buffer;
    // The first pass yields "x\r\n", each later one "yx\r\n", and one "y" is left over. 400000
    // bytes pass through in all, so a capacity below 1024 shows that the room of taken lines is
    // used again.
    for (int i = 0; i < 100000; ++i) {
        feed(buffer, "x\r\ny");
        while (buffer.findLineEnd("\r\n"))
            takeLine(buffer);
    }
    EXPECT_EQ(buffer.unread(), 1u);
    EXPECT_LT(buffer.capacity(), 1024u);
}

TEST(TezTxBuffer, HandsOutChunksInOrder) {
    TezTxBuffer queue;
    queue.write("abcdefg", 7);
    // The length counts, not the text: nothing is queued.
    queue.write("x", 0);
    EXPECT_EQ(queue.read(3), "abc");
    queue.write("hi", 2);
    // Asking for more than is there returns what is left, joined across separate writes: "defg"
    // and "hi".
    EXPECT_EQ(queue.read(100), "defghi");
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_EQ(queue.read(4), "");
}

TEST(TezLineSettings, MapsFramingAndFlowToTermios) {
    struct Case {
        TezLineSettings settings;
        tcflag_t cflagOn;
        tcflag_t cflagOff;
        tcflag_t iflagOn;
        speed_t speed;
    };
    const Case cases[] = {
        {{19200, 8, Parity::None, StopBits::One, 0x1011},
         CREAD | CLOCAL,
         PARENB | CSTOPB | CRTSCTS,
         0,
         B19200},
        {{9600, 7, Parity::Even, StopBits::Two, 0x1011},
         PARENB | CSTOPB,
         PARODD | CMSPAR,
         0,
         B9600},
        {{9600, 8, Parity::Odd, StopBits::One, 0x1011}, PARENB | PARODD, CMSPAR, 0, B9600},
        {{9600, 8, Parity::Mark, StopBits::One, 0x1011}, PARENB | PARODD | CMSPAR, 0, 0, B9600},
        {{9600, 8, Parity::Space, StopBits::One, 0x1011}, PARENB | CMSPAR, PARODD, 0, B9600},
        {{115200, 8, Parity::None, StopBits::One, 0x1015}, CRTSCTS, 0, 0, B115200},
        {{115200, 8, Parity::None, StopBits::One, 0x2011}, CRTSCTS, 0, 0, B115200},
        {{115200, 8, Parity::None, StopBits::One, 0x1311}, 0, CRTSCTS, IXON | IXOFF, B115200},
    };
    for (const Case& c : cases) {
        termios t{};
        // Starts with flags already set, so the rows also show that old settings are cleared and
        // not merely added to.
        t.c_cflag = CSTOPB | PARENB | CRTSCTS;
        EXPECT_TRUE(tezApplyLineSettings(t, c.settings));
        SCOPED_TRACE(c.settings.flags);
        EXPECT_EQ(t.c_cflag & CSIZE, c.settings.byteSize == 7 ? CS7 : CS8);
        // Compared with the full mask, since mark parity needs all three of its bits; a test for
        // non-zero would pass with just one.
        EXPECT_EQ(t.c_cflag & c.cflagOn, c.cflagOn);
        EXPECT_EQ(t.c_cflag & c.cflagOff, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflagOn);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    }
}
