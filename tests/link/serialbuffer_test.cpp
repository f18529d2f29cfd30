#include "serialbuffer.h"
#include "serialtermios.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void Feed(TTezCommBuffer& Buffer, const QByteArray& Bytes) {
    std::memcpy(Buffer.Reserve(static_cast<std::size_t>(Bytes.size())), Bytes.constData(),
                static_cast<std::size_t>(Bytes.size()));
    Buffer.Commit(static_cast<std::size_t>(Bytes.size()));
}

QByteArray TakeLine(TTezCommBuffer& Buffer) {
    QByteArray Line(static_cast<qsizetype>(Buffer.LineBytes()), '\0');
    Line.resize(static_cast<qsizetype>(Buffer.Take(Line.data(), Buffer.LineBytes())));
    return Line;
}

} // namespace

TEST(TezCommBuffer, FindsLineEndsSplitAcrossReadsAndKeepsThePartialLine) {
    TTezCommBuffer Buffer;
    const QByteArray End = "\r\n";
    Feed(Buffer, "ab\r");
    EXPECT_FALSE(Buffer.FindLineEnd(End));
    EXPECT_EQ(Buffer.LineBytes(), 0u);
    Feed(Buffer, "\ncd");
    ASSERT_TRUE(Buffer.FindLineEnd(End));
    EXPECT_EQ(TakeLine(Buffer), "ab\r\n");
    EXPECT_FALSE(Buffer.FindLineEnd(End));
    EXPECT_EQ(Buffer.LineBytes(), 0u);
    EXPECT_EQ(Buffer.Unread(), 2u);
    Feed(Buffer, "\r\nef\r\n");
    ASSERT_TRUE(Buffer.FindLineEnd(End));
    EXPECT_EQ(TakeLine(Buffer), "cd\r\n");
    ASSERT_TRUE(Buffer.FindLineEnd(End));
    EXPECT_EQ(TakeLine(Buffer), "ef\r\n");
    EXPECT_EQ(Buffer.Unread(), 0u);
}

TEST(TezCommBuffer, StaysSmallWhenAPartialLineIsAlwaysPending) {
    // Every read ends inside a line, so the buffer never reads empty.
    TTezCommBuffer Buffer;
    for (int I = 0; I < 100000; ++I) {
        Feed(Buffer, "x\r\ny");
        while (Buffer.FindLineEnd("\r\n"))
            TakeLine(Buffer);
    }
    EXPECT_EQ(Buffer.Unread(), 1u);
    EXPECT_LT(Buffer.Capacity(), 1024u);
}

TEST(TezTxBuffer, HandsOutChunksInOrder) {
    TTezTxBuffer Queue;
    Queue.Write("abcdefg", 7);
    Queue.Write("x", 0);
    EXPECT_EQ(Queue.Read(3), "abc");
    Queue.Write("hi", 2);
    EXPECT_EQ(Queue.Read(100), "defghi");
    EXPECT_EQ(Queue.Count(), 0u);
    EXPECT_EQ(Queue.Read(4), "");
}

TEST(TezLineSettings, MapsFramingAndFlowToTermios) {
    struct Case {
        TezLineSettings Settings;
        tcflag_t CflagOn;
        tcflag_t CflagOff;
        tcflag_t IflagOn;
        speed_t Speed;
    };
    const Case Cases[] = {
        {{19200, 8, ptNone, sbOne, 0x1011}, CREAD | CLOCAL, PARENB | CSTOPB | CRTSCTS, 0, B19200},
        {{9600, 7, ptEven, sbTwo, 0x1011}, PARENB | CSTOPB, PARODD | CMSPAR, 0, B9600},
        {{9600, 8, ptOdd, sbOne, 0x1011}, PARENB | PARODD, CMSPAR, 0, B9600},
        {{9600, 8, ptMark, sbOne, 0x1011}, PARENB | PARODD | CMSPAR, 0, 0, B9600},
        {{9600, 8, ptSpace, sbOne, 0x1011}, PARENB | CMSPAR, PARODD, 0, B9600},
        {{115200, 8, ptNone, sbOne, 0x1015}, CRTSCTS, 0, 0, B115200},
        {{115200, 8, ptNone, sbOne, 0x2011}, CRTSCTS, 0, 0, B115200},
        {{115200, 8, ptNone, sbOne, 0x1311}, 0, CRTSCTS, IXON | IXOFF, B115200},
    };
    for (const Case& C : Cases) {
        termios T{};
        T.c_cflag = CSTOPB | PARENB | CRTSCTS;
        EXPECT_TRUE(TezApplyLineSettings(T, C.Settings));
        SCOPED_TRACE(C.Settings.Flags);
        EXPECT_EQ(T.c_cflag & CSIZE, C.Settings.ByteSize == 7 ? CS7 : CS8);
        EXPECT_EQ(T.c_cflag & C.CflagOn, C.CflagOn);
        EXPECT_EQ(T.c_cflag & C.CflagOff, 0u);
        EXPECT_EQ(T.c_iflag & (IXON | IXOFF), C.IflagOn);
        EXPECT_EQ(cfgetospeed(&T), C.Speed);
        EXPECT_EQ(T.c_cc[VMIN], 1);
        EXPECT_EQ(T.c_lflag & (ICANON | ECHO), 0u);
    }
}
