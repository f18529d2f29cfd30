// The measurement recording and the trend's memory: CSV rows built from the
// answers of a cycle, a write error in the middle of a recording, the ring's
// bound.
#include "csvrecorder.h"
#include "measurementsample.h"
#include "trendbuffer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QDateTime at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Feeds one cycle's answers, slot by slot, as the polling reads them.
MeasurementSample cycle(const std::vector<std::pair<int, QString>>& answers, int measEnd,
                        const QDateTime& now) {
    MeasurementCollector collector;
    bool done = false;
    for (const auto& [slot, text] : answers)
        done = collector.take(slot, text, measEnd, now);
    EXPECT_TRUE(done);
    return collector.sample();
}

TEST(MeasuredNumber, ReadsTheSourcesAnswersInBaseUnits) {
    const struct {
        const char* answer;
        double value;
    } cases[] = {{"230.0V", 230.0}, {"12.50mA", 0.0125}, {"0.980", 0.98}, {"-1.5kW", -1500},
                 {"1.41", 1.41},    {"2.5E+02", 250},    {".5A", 0.5},    {"5m", 5},
                 {"1.000MVA", 1e6}, {"3VA", 3},          {"+2.5V", 2.5},  {"5.A", 5},
                 {"-0.000V", 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(measuredNumber(c.answer), c.value) << c.answer;
    for (const char* text : {"", "V", "---", "-", "."})
        EXPECT_TRUE(std::isnan(measuredNumber(text))) << text;
}

TEST(CsvRow, OnePhaseCycleGivesPhaseOneColumns) {
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 0));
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
              "time,elapsed_s,U1_V,I1_A,P1_W,S1_VA,PR1_W,IP1_A,PF1,CF1,output,status\n");
    const QString offset = start.toOffsetFromUtc(start.offsetFromUtc())
                               .toString(Qt::ISODate)
                               .mid(19); // "+01:00", "Z" or empty
    EXPECT_EQ(QString::fromUtf8(csvRow(s, start, 1)),
              "2026-03-01T12:00:01.500" + offset +
                  ",1.500,230,0.0125,2.875,2.875,0,0.0177,1,1.41,1,9\n");
}

TEST(CsvRow, ThreePhaseCycleWritesEveryPhaseAndEmptyCellsForMissingAnswers) {
    std::vector<std::pair<int, QString>> answers = {{1, "abc"}, {2, "0"}};
    for (int slot = 4; slot <= 27; ++slot)
        answers.emplace_back(slot, QString::number(slot) + ".0V");
    answers[2 + 13 - 4].second = "garbage"; // phase 2 current
    const QDateTime start = at(1000000);
    const MeasurementSample s = cycle(answers, 27, start.addMSecs(1740));
    EXPECT_EQ(s.phases, 3);
    const QList<QByteArray> header = csvHeader(3).trimmed().split(',');
    const QList<QByteArray> row = csvRow(s, start, 3).trimmed().split(',');
    ASSERT_EQ(header.size(), 2 + 24 + 2);
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(header[2 + 8], "U2_V");
    EXPECT_EQ(header[2 + 16 + 4], "PR3_W");
    EXPECT_EQ(row[1], "1.740");
    EXPECT_EQ(row[2 + 8], "12");      // slot 12: phase 2 voltage
    EXPECT_EQ(row[2 + 9], "");        // the unreadable answer
    EXPECT_EQ(row[2 + 16 + 4], "27"); // slot 27: phase 3 reverse power
    EXPECT_EQ(row[26], "0");
    EXPECT_EQ(row[27], "0"); // a status answer that is no number
}

// A device that takes Limit bytes and fails every write after that, as a
// full disk does.
class FillingDevice : public QBuffer {
public:
    FillingDevice(QByteArray* data, qint64 limit) : QBuffer(data), limit_(limit) {}

protected:
    qint64 writeData(const char* data, qint64 size) override {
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
    EXPECT_FALSE(nowhere.start(dir.filePath("missing/run.csv"), 1, at(0)));
    EXPECT_FALSE(nowhere.error().isEmpty());
}

TrendPoint point(qint64 ms, float value) {
    TrendPoint p;
    p.timeMs = ms;
    p.values.fill(NAN);
    p.values[0] = value;
    return p;
}

TEST(TrendBuffer, KeepsTheNewestWithinCapacityAndSpan) {
    TrendBuffer byCount(100, TrendBuffer::DAY_MS);
    for (int i = 0; i < 1000; ++i)
        byCount.append(point(i * 1000LL, static_cast<float>(i)));
    ASSERT_EQ(byCount.size(), 100u);
    EXPECT_EQ(byCount.at(0).values[0], 900.0f);
    EXPECT_EQ(byCount.at(99).values[0], 999.0f);

    TrendBuffer bySpan(1000, 10000);
    for (int i = 0; i < 100; ++i)
        bySpan.append(point(i * 1000LL, static_cast<float>(i)));
    EXPECT_EQ(bySpan.size(), 11u); // 89 s to 99 s
    EXPECT_EQ(bySpan.at(0).timeMs, 89000);
    EXPECT_EQ(bySpan.lowerBound(95500), 7u);

    // The clock set back: what lies ahead of the new time goes, so the
    // buffer stays in time order for the look-ups, and the line breaks.
    TrendBuffer setBack;
    for (int i = 0; i < 10; ++i)
        setBack.append(point(100000 + i * 1000LL, static_cast<float>(i)));
    setBack.append(point(104500, 42.0f));
    ASSERT_EQ(setBack.size(), 6u);
    EXPECT_EQ(setBack.at(4).timeMs, 104000);
    EXPECT_TRUE(setBack.at(5).gapBefore);
    EXPECT_EQ(setBack.lowerBound(104200), 5u);

}

} // namespace
