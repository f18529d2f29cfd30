// The measurement recording: CSV rows built from the answers of a cycle,
// events and the interval, the target's checks, a write error in the middle
// of a recording.
#include "answerdecoder.h"
#include "cp1252.h"
#include "csvrecorder.h"
#include "fakelink.h"
#include "manualclock.h"
#include "measurementsample.h"
#include "readbackevents.h"
#include "recordtarget.h"
#include "sourcecontroller.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Small values keep the arithmetic in view: at(1740) against a start of at(0) is an elapsed time
// of 1.740 s.
QDateTime at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Feeds one cycle's answers, slot by slot, to a controller as the polling
// reads them: the cycle it completes.
MeasurementSample cycle(const std::vector<std::pair<int, QString>>& answers, int measEnd,
                        const QDateTime& now) {
    // The clock stands still at now, so the sample carries that time, and with the timers off only
    // the answers below drive the controller.
    ManualClock clock(now);
    FakeLinks fakes;
    Session session(clock, fakes.factory());
    SourceModel model;
    SourceController controller(session, model);
    controller.setTimersEnabled(false);
    // A three-phase cycle has to be announced first: the options answer "3P" makes the controller
    // go on past slot 11 to slot 27. For a one-phase cycle the controller keeps its start layout.
    if (measEnd == SourceProfile::tez().measurementEnd(true))
        controller.readAnswer(SourceProfile::tez().optionsSlot(), "3P");
    MeasurementSample got;
    bool done = false;
    QObject::connect(&model, &SourceModel::cycleCompleted, &model,
                     [&](const MeasurementSample& sample) {
                         got = sample;
                         done = true;
                     });
    for (const auto& [slot, text] : answers)
        controller.readAnswer(slot, toCp1252(text));
    // ASSERT cannot be used in a function that returns a value, so an unfinished cycle is reported
    // here and the caller gets a default sample.
    EXPECT_TRUE(done);
    return got;
}

TEST(MeasuredNumber, ReadsTheSourcesAnswersInBaseUnits) {
    // The prefixes m, k and M count only in front of a unit: "12.50mA" is 0.0125, while "5m"
    // without a unit stays 5. A decimal point may open or close the number. Among the refused
    // texts below, "1e308kV" is a valid number until the k takes it beyond the range of a double.
    const struct {
        const char* answer;
        double value;
    } cases[] = {{"230.0V", 230.0}, {"12.50mA", 0.0125}, {"0.980", 0.98}, {"-1.5kW", -1500},
                 {"1.41", 1.41},    {"2.5E+02", 250},    {".5A", 0.5},    {"5m", 5},
                 {"1.000MVA", 1e6}, {"3VA", 3},          {"+2.5V", 2.5},  {"5.A", 5},
                 {"-0.000V", 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(measuredNumber(c.answer), c.value) << c.answer;
    // No number, or one that is not finite: nothing to record or draw.
    for (const char* text : {"", "V", "---", "-", ".", "1e308kV", "9e999V", "inf", "nan"})
        EXPECT_TRUE(std::isnan(measuredNumber(text))) << text;
}

TEST(CsvRow, OnePhaseCycleGivesPhaseOneColumns) {
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 0));
    // Slot 11 carries the reverse power, yet its column PR1_W stands before IP1_A, so the answers
    // do not go into the row in slot order. Slot 1 gives the status 9 and slot 2 the output, which
    // close the row before the empty event.
    const MeasurementSample s = cycle({{1, "9"},
                                       {2, "1"},
                                       {4, "230.0V"},
                                       {5, "12.50mA"},
                                       {6, "2.875W"},
                                       {7, "2.875VA"},
                                       {8, "17.70mA"},
                                       {9, "1.000"},
                                       {10, "1.41"},
                                       {11, "0.000W"}},
                                      11, start.addMSecs(1500));
    EXPECT_EQ(csvHeader(1),
              "time,elapsed_s,U1_V,I1_A,P1_W,S1_VA,PR1_W,IP1_A,PF1,CF1,output,status,event\n");
    // A local time prints no offset in ISO form; giving it its own offset as a fixed one makes the
    // text carry it. The first 19 characters are the date and time, and the rest is the offset.
    const QString offset = start.toOffsetFromUtc(start.offsetFromUtc())
                               .toString(Qt::ISODate)
                               .mid(19); // "+01:00", "Z" or empty
    EXPECT_EQ(QString::fromUtf8(csvRow(s, start, 1)),
              "2026-03-01T12:00:01.500" + offset +
                  ",1.500,230,0.0125,2.875,2.875,0,0.0177,1,1.41,1,9,\n");
}

TEST(CsvRow, ThreePhaseCycleWritesEveryPhaseAndEmptyCellsForMissingAnswers) {
    std::vector<std::pair<int, QString>> answers = {{1, "abc"}, {2, "0"}};
    for (int slot = 4; slot <= 27; ++slot)
        answers.emplace_back(slot, QString::number(slot) + ".0" +
                                       QLatin1String(SourceProfile::tez().entry(slot).unit));
    // Index 2 is slot 4, after the status and output answers, so slot 13 sits at 2 + 13 - 4 = 11.
    answers[2 + 13 - 4].second = "garbage"; // phase 2 current
    const QDateTime start = at(1000000);
    const MeasurementSample s = cycle(answers, 27, start.addMSecs(1740));
    EXPECT_EQ(s.phases, 3);
    const QList<QByteArray> header = csvHeader(3).trimmed().split(',');
    // Trimming takes off the line end but not the commas, so empty cells at the end still count.
    const QList<QByteArray> row = csvRow(s, start, 3).trimmed().split(',');
    // Two time columns, eight quantities for each of three phases, then output, status and event
    // make 29 cells. A phase starts at 2 + 8 * (phase - 1), and index 4 within it is the reverse
    // power, which puts PR3_W at 22.
    ASSERT_EQ(header.size(), 2 + 24 + 3);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(header[2 + 8], "U2_V");
    EXPECT_EQ(header[2 + 16 + 4], "PR3_W");
    EXPECT_EQ(row[1], "1.740");
    EXPECT_EQ(row[2 + 8], "12");      // slot 12: phase 2 voltage
    EXPECT_EQ(row[2 + 9], "");        // the unreadable answer
    EXPECT_EQ(row[2 + 16 + 4], "27"); // slot 27: phase 3 reverse power
    EXPECT_EQ(row[26], "0");
    EXPECT_EQ(row[27], ""); // a status answer that is no number: no status
    EXPECT_EQ(row[28], ""); // no event
}

// A device that takes Limit bytes and fails every write after that, as a
// full disk does.
class FillingDevice : public QBuffer {
public:
    FillingDevice(QByteArray* data, qint64 limit) : QBuffer(data), limit_(limit) {}

protected:
    qint64 writeData(const char* data, qint64 size) override {
        // A write that would pass the limit is refused whole, so no part of a row reaches the
        // data.
        if (pos() + size > limit_) {
            setErrorString("No space left on device");
            return -1;
        }
        return QBuffer::writeData(data, size);
    }

private:
    qint64 limit_;
};

TEST(CsvRecorder, WriteErrorStopsAndKeepsTheRowsBefore) {
    QByteArray data;
    // Room for the header and 160 bytes more, so at least one row fits before the writes fail. The
    // test counts the rows instead of naming a number, which would depend on their length. The
    // bytes live in data, so they can still be read once the recorder owns the device.
    auto device = std::make_unique<FillingDevice>(&data, csvHeader(1).size() + 2 * 80);
    ASSERT_TRUE(device->open(QIODevice::WriteOnly));
    CsvRecorder recorder;
    MeasurementSample s;
    s.time = at(5000);
    s.values[0][0] = 230.0;
    ASSERT_TRUE(recorder.start(std::move(device), "disk.csv", 1, at(0)));
    int written = 0;
    while (recorder.append(s))
        ++written;
    EXPECT_GE(written, 1);
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.rows(), written);
    EXPECT_TRUE(recorder.error().contains("No space left on device"))
        << qPrintable(recorder.error());
    // The refused row leaves nothing behind: the file is the header and the counted rows, byte for
    // byte.
    EXPECT_EQ(data, csvHeader(1) + csvRow(s, at(0), 1).repeated(written));
    EXPECT_FALSE(recorder.append(s)); // stays stopped
}

TEST(CsvRecorder, FileHoldsEveryRowAsSoonAsItIsAppended) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.start(path, 3, at(0)));
    MeasurementSample s;
    s.phases = 3;
    s.time = at(1740);
    ASSERT_TRUE(recorder.append(s));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = csvHeader(3) + csvRow(s, at(0), 3);
    EXPECT_EQ(file.readAll(), expected); // while the recorder still holds it open
    EXPECT_EQ(recorder.bytes(), expected.size());
    EXPECT_EQ(recorder.rows(), 1);

    CsvRecorder nowhere;
    // A missing folder is not created; the recorder fails to start and gives a reason.
    EXPECT_FALSE(nowhere.start(dir.filePath("missing/run.csv"), 1, at(0)));
    EXPECT_FALSE(nowhere.error().isEmpty());
}

TEST(CsvRecorder, IntervalKeepsOneRowPerPeriodAndEventsAlwaysGoIn) {
    QByteArray data;
    auto device = std::make_unique<QBuffer>(&data);
    ASSERT_TRUE(device->open(QIODevice::WriteOnly));
    CsvRecorder recorder;
    // The interval is counted from the last row written, not from a fixed grid. After 0 s the
    // first cycle at least 10 s later is the one at 12 s; 21 s is only 9 s after that, so the next
    // row is at 24 s.
    recorder.setIntervalMs(10000);
    ASSERT_TRUE(recorder.start(std::move(device), "run.csv", 1, at(0)));
    MeasurementSample s;
    // A cycle every 3 s: rows at 0, 12 and 24 s; an event between them.
    for (qint64 ms = 0; ms <= 27000; ms += 3000) {
        s.time = at(ms);
        s.values[0][0] = static_cast<double>(ms);
        // The result is true for a cycle the interval leaves out as well; false would mean that
        // the recording has stopped.
        ASSERT_TRUE(recorder.append(s));
        if (ms == 6000) {
            // An event does not wait for the interval and does not count as a row, so it stands in
            // the file between the rows of 0 and 12 s.
            ASSERT_TRUE(recorder.appendEvent(at(7000), "=UAC 230.0V -> 240.0V"));
        }
    }
    EXPECT_EQ(recorder.rows(), 3);
    EXPECT_EQ(recorder.events(), 1);
    const QList<QByteArray> lines = data.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5);
    const qsizetype columns = csvHeader(1).count(',');
    // An event line needs as many commas as the header, or a CSV reader would put its text in the
    // wrong column.
    for (const QByteArray& line : lines)
        EXPECT_EQ(line.count(','), columns) << line.data();
    EXPECT_TRUE(lines[1].startsWith(csvTimestamp(at(0)).toUtf8() + ",0.000,0,"));
    // Only the time and the event, the text neutralised as a cell.
    EXPECT_EQ(lines[2],
              csvTimestamp(at(7000)).toUtf8() + ",7.000,,,,,,,,,,,\"'=UAC 230.0V -> 240.0V\"");
    EXPECT_TRUE(lines[3].contains(",12.000,12000,")) << lines[3].data();
    EXPECT_TRUE(lines[4].contains(",24.000,24000,")) << lines[4].data();
}

// Recordings are UTF-8, as pandas and the trend's reader read them: the
// degree sign of a phase angle's event is two bytes, never Windows-1252's
// lone 0xB0, which a UTF-8 reader refuses.
TEST(CsvRecorder, EventTextIsUtf8) {
    // The last text is the euro sign, one byte in Windows-1252 and three in UTF-8, so a wrong
    // encoding would show.
    const struct {
        QString event;
        QByteArray cell;
    } cases[] = {
        {QString("PHI1 120.0%1 -> 240.0%1").arg(QChar(0xB0)),
         "PHI1 120.0\xC2\xB0 -> 240.0\xC2\xB0"},
        {QString("UAC 230.0V -> 240.0V"), "UAC 230.0V -> 240.0V"},
        {QString::fromUtf8("\xE2\x82\xAC"), "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        const QByteArray row = csvEventRow(at(0), at(0), 1, c.event);
        EXPECT_TRUE(row.contains(c.cell)) << row.data();
        EXPECT_TRUE(QString::fromUtf8(row).contains(c.event));
    }
}

TEST(ReadBackEvents, TellTheOutputSwitchedAndSetpointsChanged) {
    ReadBackEvents events;
    // The order of the steps matters, since the object remembers the last answer of each value.
    // Slots 2 and 41 both give the output: "1" in slot 41 after "1" in slot 2 is no change, and an
    // "output off" told from slot 2 is not told again from slot 41.
    const struct {
        int slot;
        const char* answer;
        QStringList said;
    } steps[] = {
        {2, "1", {}},       // first look: no change yet
        {34, "230.0V", {}}, // all-phase UAC
        {47, "231.0V", {}}, // phase 2's own UAC
        {58, "120.0", {}},  // phase 1 angle
        {4, "229.9V", {}},  // a measured value is no setting
        {41, "1", {}},      // the output, read back: still on
        {34, "230.0V", {}}, // the same again
        {34, "240.0V", {"UAC 230.0V -> 240.0V"}},
        {47, "232.5V", {"UAC2 231.0V -> 232.5V"}},
        {58, "240.0", {QString("PHI1 120.0%1 -> 240.0%1").arg(QChar(0xB0))}},
        {2, "0", {"output off"}},
        {41, "0", {}},
        {41, "1", {"output on"}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(events.take(SourceProfile::tez().entry(step.slot).value, step.answer), step.said)
            << step.slot << " " << step.answer;
}

TEST(RecordTarget, OnlyARegularFileOrANewNameTakesARecording) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The link leads to the FIFO, yet the problem to be named is the link itself.
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("to-fifo")));
    QFile existing(dir.filePath("run.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // A null problem marks a path that has to be accepted: an ordinary file, or a name that does
    // not exist yet.
    const struct {
        QString path;
        const char* problem;
    } cases[] = {
        {fifo, "is a FIFO"},
        {dir.filePath("folder"), "is a folder"},
        {"/dev/null", "is a device"},
        {dir.filePath("to-fifo"), "is a symbolic link"},
        {dir.filePath("run.csv"), nullptr},
        {dir.filePath("new.csv"), nullptr},
    };
    for (const auto& c : cases) {
        const QString problem = recordTargetProblem(c.path);
        if (c.problem)
            EXPECT_TRUE(problem.contains(c.problem) && problem.contains(c.path))
                << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    // The second argument allows overwriting. Without it the taken name run.csv becomes run_1.csv;
    // with it the name stays. new.csv is free and comes back as it is.
    EXPECT_EQ(recordFileName(dir.filePath("run.csv"), false), dir.filePath("run_1.csv"));
    EXPECT_EQ(recordFileName(dir.filePath("run.csv"), true), dir.filePath("run.csv"));
    EXPECT_EQ(recordFileName(dir.filePath("new.csv"), false), dir.filePath("new.csv"));
    // Told to keep an existing file, the recorder does not empty it either.
    CsvRecorder recorder;
    EXPECT_FALSE(recorder.start(dir.filePath("run.csv"), 1, at(0), false));
    EXPECT_TRUE(recorder.error().contains("exists")) << recorder.error().toStdString();
}

} // namespace
