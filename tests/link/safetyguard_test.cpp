// The guard process on a pty: it gets only the port and its pipe, takes
// nothing the source sends, writes nothing once disarmed, and ends by
// itself when the port hangs up. (Writing the safe state when the program
// dies is shown with the whole program in tests/testauto/saferun_test.cpp.)
#include "safetyguard.h"

#include "comport.h"
#include "ptypair.h"
#include "seriallink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The process has ended (a zombie until it is reaped) or is gone.
bool ended(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

TEST(SafetyGuard, HoldsThePortWithoutTakingFromIt) {
    TezPtyPair pair(7);
    SerialLink link(7);
    ASSERT_TRUE(link.open());
    QByteArray arrived;
    QObject::connect(&link, &Link::lineArrived, [&](const QByteArray& line) { arrived += line; });
    SafetyGuard guard;
    QString why;
    ASSERT_TRUE(guard.arm(guardProgramPath(), link.port().handle(), {"OUTP,0"}, &why))
        << why.toStdString();
    // The standard three, the pipe and the port: nothing of the program's
    // (another port, a pipe end that would keep it from seeing EOF) leaks in.
    const QStringList descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(guard.pid()))
                                        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(descriptors, (QStringList{"0", "1", "2", "3", "4"}));

    for (const char* line : {"first\r\n", "second\r\n"})
        pair.write(line);
    EXPECT_TRUE(waitUntil([&] { return arrived == "first\r\nsecond\r\n"; }))
        << "the program got " << arrived.constData();

    const pid_t pid = guard.pid();
    guard.disarm();
    EXPECT_FALSE(guard.armed());
    EXPECT_TRUE(ended(pid));
    EXPECT_EQ(pair.readAvailable(), QByteArray()) << "disarmed, it wrote nothing";
}

TEST(SafetyGuard, EndsWhenThePortHangsUpAndSaysWhyItCannotStart) {
    TezPtyPair pair(7);
    SerialLink link(7);
    ASSERT_TRUE(link.open());
    SafetyGuard guard;
    ASSERT_TRUE(guard.arm(guardProgramPath(), link.port().handle(), {"OUTP,0"}));
    const pid_t pid = guard.pid();
    pair.closeMaster();
    EXPECT_TRUE(waitUntil([&] { return ended(pid); }));
    guard.disarm();
    EXPECT_FALSE(guard.armed());

    QString why;
    EXPECT_FALSE(guard.arm("/nonexistent/tez-guard", 0, {"OUTP,0"}, &why));
    EXPECT_TRUE(why.contains("was not found")) << why.toStdString();
    EXPECT_FALSE(guard.arm(guardProgramPath(), -1, {"OUTP,0"}, &why));
    EXPECT_TRUE(why.contains("not open")) << why.toStdString();
    EXPECT_FALSE(guard.armed());
}

} // namespace
