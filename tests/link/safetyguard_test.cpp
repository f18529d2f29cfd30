// The guard process on a pty: it answers ready, gets only the port and its
// socket, takes nothing the source sends, writes nothing once disarmed, and
// ends by itself when the port hangs up; a guard that ends, however, is
// reaped and said at once. (Writing the safe state when the program dies is
// shown with the whole program in tests/testauto/saferun_test.cpp.)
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

#include <csignal>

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
    EXPECT_TRUE(guard.starting());
    ASSERT_TRUE(waitUntil([&] { return guard.armed(); })) << "it answers ready";
    // The standard three, the socket and the port: nothing of the program's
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

// However a guard ends under the program, it is reaped and said at once, so
// the next run arms a live one.
TEST(SafetyGuard, AGuardThatEndsIsReapedAndSaidAtOnce) {
    SafetyGuard guard;
    QStringList ends;
    bool portGone = false;
    QObject::connect(&guard, &SafetyGuard::ended, [&](const QString& why, bool gone) {
        ends << why;
        portGone = gone;
    });
    const struct {
        const char* name;
        QString program;
        std::function<void(pid_t, TezPtyPair&)> end;
        const char* why;
        bool portGone;
    } cases[] = {
        {"killed", guardProgramPath(), [](pid_t pid, TezPtyPair&) { ::kill(pid, SIGKILL); },
         "killed by signal 9", false},
        {"port hung up", guardProgramPath(), [](pid_t, TezPtyPair& pair) { pair.closeMaster(); },
         "the port hung up", true},
        {"no guard at all", "/bin/true", {}, "it ended before it was ready: it exited", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        TezPtyPair pair(7);
        SerialLink link(7);
        ASSERT_TRUE(link.open());
        ASSERT_TRUE(guard.arm(c.program, link.port().handle(), {"OUTP,0"}));
        const pid_t pid = guard.pid();
        if (c.end) {
            ASSERT_TRUE(waitUntil([&] { return guard.armed(); }));
            c.end(pid, pair);
        }
        ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
        EXPECT_TRUE(ends.value(0).contains(c.why)) << ends.value(0).toStdString();
        EXPECT_EQ(portGone, c.portGone);
        EXPECT_FALSE(guard.armed());
        EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid))) << "reaped";
    }
}

TEST(SafetyGuard, SaysWhyItCannotStartAndWhereItLooked) {
    SafetyGuard guard;
    QString why;
    EXPECT_FALSE(guard.arm("/nonexistent/tez-guard", 0, {"OUTP,0"}, &why));
    EXPECT_TRUE(why.contains("was not found")) << why.toStdString();
    EXPECT_FALSE(guard.arm(guardProgramPath(), -1, {"OUTP,0"}, &why));
    EXPECT_TRUE(why.contains("not open")) << why.toStdString();
    EXPECT_FALSE(guard.armed());

    const QByteArray chosen = qgetenv("TEZ_GUARD_PROGRAM");
    qunsetenv("TEZ_GUARD_PROGRAM");
    const QStringList places = guardProgramPlaces();
    EXPECT_EQ(places.size(), 2);
    EXPECT_EQ(guardProgramPath(), "") << "not built beside the tests";
    for (const QString& place : places)
        EXPECT_TRUE(guardProgramMissing().contains(place)) << guardProgramMissing().toStdString();
    qputenv("TEZ_GUARD_PROGRAM", "/nonexistent/guard");
    EXPECT_EQ(guardProgramPath(), "");
    EXPECT_TRUE(guardProgramMissing().contains("TEZ_GUARD_PROGRAM names \"/nonexistent/guard\""));
    qputenv("TEZ_GUARD_PROGRAM", chosen);
}

} // namespace
