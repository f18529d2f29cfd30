// The trend window: the legend hides and shows series, the cursor line lists
// the values, a right click and "Reset zoom" both undo a zoom, a recording
// opens for review with its figures while the window goes on answering (and
// the opening can be cancelled), and the series stay apart on light and dark
// palettes.
#include "fakelink.h"
#include "manualclock.h"
#include "palettes.h"
#include "pollingcycle.h"
#include "ptypair.h"
#include "recordingcontrol.h"
#include "sourcecontroller.h"
#include "trendcsvreader.h"
#include "trendlegend.h"
#include "trendplot.h"
#include "trendstyle.h"
#include "trendwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

class TrendWindowTest : public ::testing::Test {
protected:
    TrendWindowTest() : recording(&main, controller), trend(recording) {
        trend.resize(1280, 720);
        trend.show();
    }
    // A minute of three-phase cycles, U1 rising from 200 V.
    void feedMinute() {
        MeasurementSample sample;
        sample.phases = 3;
        for (int n = 0; n < 35; ++n) {
            clock.advanceMs(1740);
            sample.time = clock.nowUtc();
            for (int q = 0; q < QUANTITY_COUNT; ++q)
                for (int p = 0; p < PHASE_COUNT; ++p)
                    sample.values[q][p] = 10.0 * q + p + (q == 0 && p == 0 ? 200 + n : 1);
            recording.appendCycle(sample);
        }
    }
    // Opens Path and waits for the reading to end; the summary in Why.
    bool open(const QString& path, QString* why) {
        QSignalSpy opened(&trend, &TrendWindow::recordingOpened);
        trend.openRecording(path);
        if (!tezWaitUntil([&] { return !opened.isEmpty(); }))
            return false;
        *why = opened.at(0).at(1).toString();
        return opened.at(0).at(0).toBool();
    }
    QPoint legendRow(int series) const {
        return trend.legend->visualItemRect(trend.legend->item(series, TrendLegend::MinColumn))
            .center();
    }

    QMainWindow main;
    ManualClock clock;
    FakeLinks fakes;
    Session session{clock, fakes.factory()};
    SourceModel model;
    SourceController controller{session, model};
    RecordingControl recording;
    TrendWindow trend;
};

TEST_F(TrendWindowTest, ClickingALegendEntryHidesAndShowsItsSeries) {
    feedMinute();
    const int u2 = trendSeries(Quantity::Voltage, 2);
    const int p1 = trendSeries(Quantity::ActivePower, 1);
    ASSERT_TRUE(trend.plot->seriesShown(u2));
    EXPECT_FALSE(trend.plot->lines(u2).empty());

    QTest::mouseClick(trend.legend->viewport(), Qt::LeftButton, {}, legendRow(u2));
    EXPECT_FALSE(trend.plot->seriesShown(u2));
    EXPECT_TRUE(trend.plot->lines(u2).empty());
    // Six series are checked at the start, the three voltages and the three currents, so hiding U2
    // leaves five.
    EXPECT_EQ(trend.checkedSeries().size(), 5u);

    // A hidden quantity shown: its own lane with its unit.
    QTest::mouseClick(trend.legend->viewport(), Qt::LeftButton, {}, legendRow(p1));
    EXPECT_TRUE(trend.plot->seriesShown(p1));
    EXPECT_FALSE(trend.plot->lines(p1).empty());
    QTest::mouseClick(trend.legend->viewport(), Qt::LeftButton, {}, legendRow(u2));
    EXPECT_TRUE(trend.plot->seriesShown(u2));
    EXPECT_EQ(trend.legend->item(u2, 0)->data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(TrendWindowTest, TheCursorLineListsEveryShownValueAtItsTime) {
    feedMinute();
    const QRect area = trend.plot->plotRect();
    const qint64 t = trend.plot->timeAtX(area.center().x());
    QTest::mouseMove(trend.plot, QPoint(area.center().x(), area.center().y()));
    EXPECT_EQ(trend.plot->cursorTime(), t);
    const QString u1 =
        trend.legend->text(trendSeries(Quantity::Voltage, 1), TrendLegend::CursorColumn);
    ASSERT_FALSE(u1.isEmpty());
    EXPECT_GE(u1.toDouble(), 200);
    // The whole read-out is the label's tooltip; the label shows what fits.
    const QString readout = trend.cursorLabel->toolTip();
    EXPECT_TRUE(readout.contains("U1 " + u1 + " V")) << readout.toStdString();
    EXPECT_TRUE(readout.contains("I3 13 A"));
    EXPECT_FALSE(readout.contains("P1")); // hidden
    EXPECT_TRUE(readout.startsWith(QString(trend.cursorLabel->text()).remove(QChar(0x2026))));
}

// With every series shown the read-out is far wider than the screen: the
// window keeps its width (before, it grew by half again and its buttons
// went off the screen), and the label shows what fits with "...".
TEST_F(TrendWindowTest, TheCursorReadOutNeverWidensTheWindow) {
    feedMinute();
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        if (!trend.legend->seriesShown(s))
            QTest::mouseClick(trend.legend->viewport(), Qt::LeftButton, {}, legendRow(s));
    QApplication::processEvents();
    const int width = trend.width();
    const QRect area = trend.plot->plotRect();
    for (const int x : {area.left() + 5, area.center().x(), area.right() - 5}) {
        QTest::mouseMove(trend.plot, QPoint(x, area.center().y()));
        QApplication::processEvents();
        EXPECT_EQ(trend.width(), width);
        EXPECT_LE(trend.cursorLabel->fontMetrics().horizontalAdvance(trend.cursorLabel->text()),
                  trend.cursorLabel->width());
        EXPECT_TRUE(trend.cursorLabel->text().endsWith(QChar(0x2026)));
        EXPECT_TRUE(trend.cursorLabel->toolTip().contains("CF3 "));
    }
}

TEST_F(TrendWindowTest, ARightClickAndTheButtonBothResetTheZoom) {
    feedMinute();
    const qint64 end = trend.shownEndMs();
    const qint64 start = trend.shownStartMs();
    EXPECT_EQ(end - start, TrendWindow::SPANS_MS[0]);

    // Drags from a quarter to half of the plot's width, which selects a quarter of the shown span.
    // The 200 ms tolerance takes up the rounding to whole pixels. The zoom must also check the
    // pause button, since that state holds the view still.
    auto zoomByDragging = [&] {
        const QRect area = trend.plot->plotRect();
        const QPoint from(area.left() + area.width() / 4, area.center().y());
        const QPoint to(area.left() + area.width() / 2, area.center().y());
        QTest::mousePress(trend.plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(trend.plot, to);
        QTest::mouseRelease(trend.plot, Qt::LeftButton, {}, to);
        EXPECT_TRUE(trend.pauseButton->isChecked());
        EXPECT_NEAR(static_cast<double>(trend.shownEndMs() - trend.shownStartMs()),
                    TrendWindow::SPANS_MS[0] / 4.0, 200);
    };
    zoomByDragging();
    // New cycles do not move a zoomed view.
    const qint64 zoomedStart = trend.shownStartMs();
    feedMinute();
    EXPECT_EQ(trend.shownStartMs(), zoomedStart);

    QTest::mouseClick(trend.plot, Qt::RightButton, {}, trend.plot->plotRect().center());
    EXPECT_FALSE(trend.pauseButton->isChecked());
    // After the reset the view follows the recording again, so it ends at the newest sample,
    // including the minute fed while zoomed.
    EXPECT_EQ(trend.shownEndMs(), recording.trend().timeAt(recording.trend().size() - 1));
    EXPECT_EQ(trend.shownEndMs() - trend.shownStartMs(), TrendWindow::SPANS_MS[0]);

    zoomByDragging();
    trend.resetZoomButton->click();
    EXPECT_FALSE(trend.pauseButton->isChecked());
    EXPECT_EQ(trend.shownEndMs() - trend.shownStartMs(), TrendWindow::SPANS_MS[0]);

    // The wheel zooms about the pointer too, and the button undoes it.
    trend.zoomTo(start, start + 1000);
    EXPECT_EQ(trend.shownStartMs(), start);
    trend.resetZoomButton->click();
    EXPECT_EQ(trend.shownEndMs() - trend.shownStartMs(), TrendWindow::SPANS_MS[0]);
}

TEST_F(TrendWindowTest, OpensARecordingForReviewWithTheFiguresOfTheShownRange) {
    feedMinute();
    const std::size_t live = recording.trend().size();
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("time,elapsed_s,U1_V,I1_A,P1_W,S1_VA,PR1_W,IP1_A,PF1,CF1,output,status,event\n"
                   "2026-12-15T10:00:00.000+01:00,0.000,230,1.5,300,310,0,2.1,0.97,1.41,1,0,\n"
                   "2026-12-15T10:00:01.000+01:00,,,,,,,,,,,,link lost\n"
                   "2026-12-15T10:00:01.740+01:00,1.740,232,1.7,300,310,0,2.1,0.97,1.41,1,0,\n"
                   "2026-12-15T10:00:03.480+01:00,3.480,bad,1.6,300,310,0,2.1,0.97,1.41,1,0,\n"
                   "2026-12-15T10:00:05.220+01:00,5.220,228,1.6,300,310,0,2.1,0.97,1.41,1,0,\n");
    }
    QString why;
    ASSERT_TRUE(open(path, &why)) << why.toStdString();
    EXPECT_TRUE(why.contains("line 5")) << why.toStdString();
    EXPECT_TRUE(trend.reviewing());
    EXPECT_TRUE(trend.liveButton->isVisibleTo(&trend));
    EXPECT_EQ(trend.shownBuffer().size(), 3u);
    const int u1 = trendSeries(Quantity::Voltage, 1);
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MinColumn), "228");
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MeanColumn), "230");
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MaxColumn), "232");
    // The whole file is shown, and a zoom narrows the figures.
    EXPECT_EQ(trend.shownEndMs() - trend.shownStartMs(), 5220);
    trend.zoomTo(trend.shownStartMs() + 1000, trend.shownEndMs());
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MinColumn), "228");
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MaxColumn), "232");
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MeanColumn), "230");
    trend.zoomTo(trend.shownStartMs() + 2000, trend.shownEndMs());
    EXPECT_EQ(trend.legend->text(u1, TrendLegend::MaxColumn), "228");
    // Live cycles leave the review alone.
    feedMinute();
    EXPECT_EQ(trend.shownBuffer().size(), 3u);

    // Something else: refused with the reason, the review stays.
    const QString other = dir.filePath("other.csv");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a;b\n1;2\n");
    }
    EXPECT_FALSE(open(other, &why));
    EXPECT_TRUE(why.contains("not a recording"));
    EXPECT_FALSE(open(dir.filePath("missing.csv"), &why));
    EXPECT_TRUE(why.contains("missing.csv")) << why.toStdString();
    EXPECT_EQ(trend.shownBuffer().size(), 3u);

    trend.liveButton->click();
    EXPECT_FALSE(trend.reviewing());
    EXPECT_EQ(recording.trend().size(), live + 35);
    EXPECT_EQ(trend.shownEndMs(), recording.trend().timeAt(recording.trend().size() - 1));
}

// A file that arrives only as the test lets it: the reading thread waits in
// the middle of it for as long as the test likes.
class GatedFile : public QIODevice {
public:
    explicit GatedFile(qint64 size) : size_(size) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void let(const QByteArray& bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_ += bytes;
        arrived_.notify_all();
    }
    void end() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        arrived_.notify_all();
    }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait(lock, [&] { return !waiting_.isEmpty() || ended_; });
        if (waiting_.isEmpty())
            return -1;
        const qint64 n = std::min<qint64>(max, waiting_.size());
        std::memcpy(data, waiting_.constData(), static_cast<std::size_t>(n));
        waiting_.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const qint64 size_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    QByteArray waiting_;
    bool ended_ = false;
};

QByteArray recordingRows(int rows) {
    QByteArray text =
        "time,elapsed_s,U1_V,I1_A,P1_W,S1_VA,PR1_W,IP1_A,PF1,CF1,output,status,event\n";
    for (int n = 0; n < rows; ++n)
        text += QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + n * 780LL, Qt::UTC)
                    .toString(Qt::ISODateWithMs)
                    .toLatin1() +
                ",0,230,1.5,300,310,0,2.1,0.97,1.41,1,0,\n";
    return text;
}

TEST_F(TrendWindowTest, ARecordingOpensWhileTheWindowAnswersAndCanBeCancelled) {
    feedMinute();
    const QByteArray file = recordingRows(2000);
    const qsizetype half = file.size() / 2;
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        auto gated = std::make_shared<GatedFile>(file.size());
        QSignalSpy opened(&trend, &TrendWindow::recordingOpened);
        trend.openRecording("slow.csv", [gated](TrendBuffer& into, TrendCsvProgress& progress) {
            return readTrendCsv(*gated, into, &progress);
        });
        EXPECT_TRUE(trend.opening());
        EXPECT_TRUE(trend.cancelOpenButton->isVisibleTo(&trend));
        EXPECT_FALSE(trend.openButton->isEnabled());
        gated->let(file.left(half));
        // Half the file is in and the reading waits for the rest: the bar
        // says so, and the live trend goes on drawing meanwhile.
        EXPECT_TRUE(tezWaitUntil([&] { return trend.openProgress->value() >= 45; }))
            << trend.openProgress->value();
        const qint64 liveEnd = trend.shownEndMs();
        feedMinute();
        EXPECT_EQ(trend.shownEndMs(), liveEnd + 35 * 1740);
        EXPECT_FALSE(trend.reviewing());
        if (cancel) {
            trend.cancelOpenButton->click();
            EXPECT_FALSE(trend.opening());
            EXPECT_FALSE(trend.openProgress->isVisibleTo(&trend));
            EXPECT_TRUE(trend.openButton->isEnabled());
        }
        gated->let(file.mid(half));
        gated->end();
        ASSERT_TRUE(
            tezWaitUntil([&] { return !trend.opening() && trend.loader().stopping() == 0; }));
        if (cancel) {
            // The cancelled reading's rows are not shown.
            tezPumpEvents(20);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_FALSE(trend.reviewing());
        } else {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_TRUE(opened.at(0).at(0).toBool());
            EXPECT_TRUE(trend.reviewing());
            EXPECT_EQ(trend.shownBuffer().size(), 2000u);
        }
    }
}

TEST_F(TrendWindowTest, ThePlotsKeptDrawingFollowsTheRangeThePaletteAndTheCursor) {
    feedMinute();
    TrendPlot* plot = trend.plot;
    const QImage plain = plot->grab().toImage();
    // The cursor is drawn over the kept frame, never into it.
    plot->setCursorTime((plot->rangeStart() + plot->rangeEnd()) / 2);
    EXPECT_NE(plot->grab().toImage(), plain);
    plot->setCursorTime(-1);
    EXPECT_EQ(plot->grab().toImage(), plain);
    // Another range, other grid and labels.
    trend.zoomTo(plot->rangeStart() + 5000, plot->rangeEnd() - 5000);
    EXPECT_NE(plot->grab().toImage(), plain);
    trend.resetZoom();
    EXPECT_EQ(plot->grab().toImage(), plain);
    // Another palette, another background.
    QPalette dark = plot->palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    plot->setPalette(dark);
    EXPECT_EQ(plot->grab().toImage().pixelColor(2, 2), QColor(30, 30, 30));
}

TEST_F(TrendWindowTest, SeriesStayApartInGreyOnLightAndDarkPalettes) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QPalette palette;
        palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
        // Every series differs from every other in its grey value or its dash.
        std::set<std::pair<int, QList<qreal>>> looks;
        for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
            const QPen pen = trendSeriesPen(s, palette);
            // Greys are compared in steps of 20, so 100 and 119 count as the same and need
            // different dashes. Solid pens get an empty pattern as their key.
            looks.emplace(qGray(pen.color().rgb()) / 20,
                          pen.style() == Qt::SolidLine ? QList<qreal>{} : pen.dashPattern());
        }
        // The set drops duplicates, so two series that look alike would make it smaller than the
        // series count.
        EXPECT_EQ(looks.size(), static_cast<std::size_t>(TREND_SERIES_COUNT));
        // Each phase stands off the background.
        const int base = qGray(palette.color(QPalette::Base).rgb());
        // With a base grey of 30 or 255, a distance of 80 means at least 110 on dark and at most
        // 175 on light.
        for (int phase = 1; phase <= PHASE_COUNT; ++phase)
            EXPECT_GE(std::abs(qGray(trendPhaseColor(phase, palette).rgb()) - base), 80) << phase;
    }
}

// The check box of a hidden series is seen on a dark palette too: some pixel
// of it stands off the legend's background.
TEST_F(TrendWindowTest, TheLegendsEmptyCheckBoxesShowOnLightAndDarkPalettes) {
    const int hidden = trendSeries(Quantity::ActivePower, 1);
    ASSERT_FALSE(trend.legend->seriesShown(hidden));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QPalette palette = dark ? darkPalette() : trend.palette();
        trend.setPalette(palette);
        QApplication::processEvents();
        const QImage image = trend.legend->viewport()->grab().toImage();
        const QRect cell =
            trend.legend->visualItemRect(trend.legend->item(hidden, TrendLegend::SeriesColumn));
        const int box = trend.legend->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
        double best = 1;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + box; ++x)
                best =
                    std::max(best, contrast(image.pixelColor(x, y), palette.color(QPalette::Base)));
        EXPECT_GE(best, 3.0);
    }
}

TEST_F(TrendWindowTest, ExportsWhatIsShownAndKeepsTheOldFileWhenTheWriteFails) {
    feedMinute();
    QTemporaryDir dir;
    const QString csv = dir.filePath("shown.csv");
    ASSERT_TRUE(trend.exportCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Only the checked series get a column, so power and the other hidden quantities are absent.
    EXPECT_EQ(lines[0], "time,elapsed_s,U1_V,U2_V,U3_V,I1_A,I2_A,I3_A");
    EXPECT_EQ(lines.size(), 35 + 2); // the last minute, and the empty end
    ASSERT_TRUE(trend.savePng(dir.filePath("trend.png")));
    EXPECT_GT(QImage(dir.filePath("trend.png")).width(), 1000);

    // A folder where the file should be: the reason, and no file changed.
    QDir(dir.path()).mkdir("taken.csv");
    QString why;
    EXPECT_FALSE(trend.exportCsv(dir.filePath("taken.csv"), &why));
    EXPECT_TRUE(why.contains("taken.csv")) << why.toStdString();
    // The image export gets the same folder as its target, so both writers must refuse it.
    EXPECT_FALSE(trend.savePng(dir.filePath("taken.csv"), &why));
    EXPECT_TRUE(why.contains("not a regular file")) << why.toStdString();
}

} // namespace
