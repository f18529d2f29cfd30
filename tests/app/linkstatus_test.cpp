// The status-bar texts, why a port path cannot be a serial port, and the
// unit check that keeps a late answer out of the next slot's field.
#include "linkstatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks the link helpers that need no window or port. The text functions turn the link state or a
// driver's diagnostic into the line the operator reads, and the path check returns an empty string
// when it has no objection. The unit check decides whether an answer may go into its slot, while
// QueryHistory works out how late a misplaced answer is and LateAnswerWatch decides when such
// answers are frequent enough to report. Times are passed in as plain milliseconds, so nothing
// here waits.
TEST(LinkStatus, TextsReadAsTheOperatorSeesThem) {
    EXPECT_EQ(serialPollingText("2", "/dev/ttyUSB0", 1.7412),
              QString::fromUtf8("COM2 /dev/ttyUSB0 \u00b7 polling \u00b7 1.74 s cycle"));
    // A cycle time of 0 leaves the cycle part out instead of showing "0.00 s".
    EXPECT_EQ(serialPollingText("2", "/dev/pts/4", 0),
              QString::fromUtf8("COM2 /dev/pts/4 \u00b7 polling"));
    EXPECT_EQ(gpibPollingText(2, 5, "Device 1"), QString::fromUtf8("GPIB 0:5 \u00b7 polling"));
    // The first argument picks the form: 2 shows the address as 0:5, 1 shows the device name.
    EXPECT_EQ(gpibPollingText(1, 5, "Device 1"), QString::fromUtf8("GPIB Device 1 \u00b7 polling"));
    EXPECT_EQ(unpluggedText("2"), "COM2: adapter unplugged - waiting for it to come back");
    EXPECT_EQ(noGpibDriverText(),
              "GPIB: no driver library (TEZ_GPIB_LIBRARY, libgpib.so.0, libni4882.so tried)");
    EXPECT_EQ(notAnsweringText(), "source not answering - disconnected");
    EXPECT_EQ(answersLateText(300), "source answers late (about 300 ms)");
    // ENOL gets plain words and drops the failed call, while the EABO case below keeps both the
    // call and the error text.
    EXPECT_EQ(gpibDiagnosticText("GPIB 0:7", "IBWRT failed while writing *tez?",
                                 "   IBERR= ENOL <No Listener>"),
              "GPIB 0:7: no listener");
    EXPECT_EQ(gpibDiagnosticText("GPIB 0:5", "IBRD failed", "   IBERR= EABO <Operation aborted>"),
              "GPIB 0:5: IBRD failed - EABO <Operation aborted>");
}

TEST(LinkStatus, PathsThatCannotBeASerialPortSaySo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("directory"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    // A symbolic link can be made to a target that does not exist, which gives the dangling case.
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("device")));

    EXPECT_EQ(portPathProblem(file), "is a regular file, not a serial port");
    EXPECT_EQ(portPathProblem(dir.filePath("directory")), "is a directory, not a serial port");
    EXPECT_EQ(portPathProblem(dir.filePath("fifo")), "is a FIFO, not a serial port");
    EXPECT_EQ(portPathProblem(dir.filePath("dangling")),
              "link to " + dir.filePath("gone") + " which does not exist");
    EXPECT_EQ(portPathProblem(dir.filePath("missing")), "does not exist");
    // /dev/null is a character device, so an empty result means only that the path could be a
    // port, not that it is one.
    EXPECT_TRUE(portPathProblem(dir.filePath("device")).isEmpty());
}

TEST(LinkStatus, AnswerUnitMustFitTheSlot) {
    struct Case {
        const char* answer;
        const char* unit;
        bool fits;
    };
    // The prefix in "12.50mA" is ignored, V and VA are kept apart both ways, and an empty unit
    // takes only a bare number. Text after a slash does not count, and answers without a number,
    // even empty ones, pass.
    const Case cases[] = {
        {"230.1V", "V", true},   {"12.50mA", "A", true},
        {"1.250A", "A", true},   {"529.2VA", "V", false},
        {"230.1V", "VA", false}, {"230.1V", "", false},
        {"0.998", "", true},     {"0.998", "V", false},
        {"50.00Hz", "Hz", true}, {"230.0V/measured", "V", true},
        {"-12.0W", "W", true},   {"stray", "V", true},
        {"", "V", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answerUnitFits(c.answer, c.unit), c.fits) << c.answer << " / " << c.unit;
}

TEST(LinkStatus, LatenessIsTracedToTheQueryTheAnswerFits) {
    QueryHistory h;
    // meas:va? (7) went out at 0 ms; 60 ms per slot up to meas2:volt? (12).
    for (int slot = 7; slot <= 12; ++slot)
        h.sent(slot, (slot - 7) * 60);
    EXPECT_EQ(h.lateness("529.2VA", 310), 310);
    // Slot 8 went out at 60 ms, so an ampere answer at 310 ms is 250 ms late.
    EXPECT_EQ(h.lateness("1.000A", 310), 310 - 60); // meas:currp? (8)
    EXPECT_EQ(h.lateness("50.00Hz", 310), -1);
    h.clear();
    EXPECT_EQ(h.lateness("529.2VA", 310), -1);

    LateAnswerWatch w;
    EXPECT_FALSE(w.misplaced(300, 1000));
    // An answer that fits no recorded query (-1) still counts towards the three.
    EXPECT_FALSE(w.misplaced(-1, 1100));
    EXPECT_TRUE(w.misplaced(320, 1200)); // the third within ten seconds
    // The reported lateness is 320, not the 300 of the first misplaced answer.
    EXPECT_EQ(w.latenessMs(), 320);
    EXPECT_FALSE(w.misplaced(320, 30000)); // the two before are long ago
}

} // namespace
