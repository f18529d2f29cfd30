/*
 * Ties the plot, the legend and the controls to one source of samples: the live buffer of the
 * recording control, or a recording read from a file. Nearly every change ends in redraw(), which
 * picks the time range, hands buffer and range to the plot and refreshes the legend. The range
 * either follows the newest sample or is frozen, and the checked state of the pause button decides
 * which, so zooming also presses that button. Files are read through a RecordingLoader, whose
 * finished signal swaps the source. Exports use the series and range on screen.
 */
#include "trendwindow.h"

#include "atomicfile.h"
#include "csvrecorder.h"
#include "guard.h"
#include "recordingcontrol.h"
#include "trendcsvreader.h"
#include "trendlegend.h"
#include "trendplot.h"
#include "trendstyle.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TrendWindow::TrendWindow(RecordingControl& recording, QWidget* parent)
    : QWidget(parent, Qt::Window), recording_(recording) {
    setObjectName("trendWindow");
    setWindowTitle("Trend");
    resize(1280, 720);

    spanBox = new QComboBox(this);
    spanBox->setObjectName("spanBox");
    // followedRange() uses the index of the chosen entry to look up SPANS_MS, so both lists must
    // keep the same order.
    spanBox->addItems({"60 s", "10 min", "1 h", "All"});
    // Connected after the entries are added: the first one added makes the box change its index,
    // and resetZoom() would then run before the pause button and the plot exist.
    connect(spanBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            guarded([this] { resetZoom(); }));
    pauseButton = new QPushButton("Pause", this);
    pauseButton->setObjectName("pauseButton");
    pauseButton->setCheckable(true);
    connect(pauseButton, &QPushButton::toggled, this,
            [this](bool paused) { tezGuard([&] { pauseToggled(paused); }); });
    resetZoomButton = new QPushButton("Reset zoom", this);
    resetZoomButton->setObjectName("resetZoomButton");
    resetZoomButton->setToolTip("Show the whole range again (also: right click on the plot)");
    connect(resetZoomButton, &QPushButton::clicked, this, guarded([this] { resetZoom(); }));
    openButton = new QPushButton("Open recording...", this);
    openButton->setObjectName("openRecordingButton");
    connect(openButton, &QPushButton::clicked, this, guarded([this] { openRecordingClicked(); }));
    liveButton = new QPushButton("Live", this);
    liveButton->setObjectName("liveButton");
    liveButton->setToolTip("Back to the live measurements");
    liveButton->hide();
    connect(liveButton, &QPushButton::clicked, this, guarded([this] { showLive(); }));
    savePngButton = new QPushButton("Save as PNG", this);
    savePngButton->setObjectName("savePngButton");
    connect(savePngButton, &QPushButton::clicked, this, guarded([this] { savePngClicked(); }));
    exportCsvButton = new QPushButton("Export CSV", this);
    exportCsvButton->setObjectName("exportCsvButton");
    connect(exportCsvButton, &QPushButton::clicked, this, guarded([this] { exportCsvClicked(); }));
    sourceLabel = new QLabel("Live", this);
    sourceLabel->setObjectName("sourceLabel");
    cursorLabel = new QLabel(this);
    cursorLabel->setObjectName("cursorLabel");
    cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The read-out of 24 series is longer than any screen is wide: it takes
    // the room the window has and is cut with "...", the whole in its tooltip,
    // so the window never widens past the screen.
    cursorLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    openProgress = new QProgressBar(this);
    openProgress->setObjectName("openProgress");
    openProgress->setMinimumWidth(260);
    openProgress->hide();
    cancelOpenButton = new QPushButton("Cancel", this);
    cancelOpenButton->setObjectName("cancelOpenButton");
    cancelOpenButton->setToolTip("Stop opening the recording");
    cancelOpenButton->hide();
    connect(cancelOpenButton, &QPushButton::clicked, this, guarded([this] { cancelOpening(); }));
    loader_ = new RecordingLoader(this);
    connect(loader_, &RecordingLoader::progressed, this,
            [this](int percent) { tezGuard([&] { openingProgressed(percent); }); });
    connect(loader_, &RecordingLoader::finished, this,
            [this](const TrendCsvReading& reading, std::shared_ptr<TrendBuffer> buffer) {
                tezGuard([&] { openingFinished(reading, std::move(buffer)); });
            });

    plot = new TrendPlot(this);
    // The plot's buffer pointer starts out null, so it gets a buffer before anything asks it to
    // draw.
    plot->setBuffer(recording_.trend());
    legend = new TrendLegend(this);
    legend->setMinimumWidth(330);
    legend->setMaximumWidth(380);
    // Voltage and current of each phase by default.
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        // Dividing a series number by PHASE_COUNT gives its quantity, so the phases of one
        // quantity have consecutive numbers.
        const Quantity q = Quantity(s / PHASE_COUNT);
        setSeriesShown(s, q == Quantity::Voltage || q == Quantity::Current);
    }
    // Connected after the defaults are set, so setting them cannot start a redraw from here. The
    // legend has already changed its own state, so only the plot is told.
    connect(legend, &TrendLegend::seriesToggled, this, [this](int series, bool shown) {
        tezGuard([&] {
            plot->setSeriesShown(series, shown);
            redraw();
        });
    });
    connect(plot, &TrendPlot::zoomRequested, this,
            [this](qint64 t0, qint64 t1) { tezGuard([&] { zoomTo(t0, t1); }); });
    connect(plot, &TrendPlot::resetZoomRequested, this, guarded([this] { resetZoom(); }));
    connect(plot, &TrendPlot::cursorMoved, this,
            [this](qint64 time) { tezGuard([&] { cursorMoved(time); }); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("Show the last", this));
    bar->addWidget(spanBox);
    bar->addWidget(pauseButton);
    bar->addWidget(resetZoomButton);
    bar->addStretch(1);
    bar->addWidget(openButton);
    bar->addWidget(liveButton);
    bar->addWidget(savePngButton);
    bar->addWidget(exportCsvButton);
    auto* info = new QHBoxLayout;
    info->addWidget(sourceLabel);
    info->addWidget(openProgress);
    info->addWidget(cancelOpenButton);
    info->addSpacing(20);
    info->addWidget(cursorLabel, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(plot, 1);
    body->addWidget(legend);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addLayout(info);
    outer->addLayout(body, 1);

    connect(&recording_, &RecordingControl::cycleAdded, this, guarded([this] { cycleAdded(); }));
    // Gives the plot a range and the legend its statistics before the first cycle arrives.
    redraw();
}

TrendWindow::~TrendWindow() = default;

// A recording under review takes precedence over the live buffer. The reference is good only until
// review_ is replaced or reset, so fetch it anew rather than keeping it.
const TrendBuffer& TrendWindow::shownBuffer() const {
    return review_ ? *review_ : recording_.trend();
}

std::vector<int> TrendWindow::checkedSeries() const {
    return plot->shownSeries();
}

// Legend and plot each hold their own shown state; change both together or the check marks no
// longer match the lines. The caller redraws.
void TrendWindow::setSeriesShown(int series, bool shown) {
    legend->setSeriesShown(series, shown);
    plot->setSeriesShown(series, shown);
}

qint64 TrendWindow::shownStartMs() const {
    return plot->rangeStart();
}

qint64 TrendWindow::shownEndMs() const {
    return plot->rangeEnd();
}

// Cycles passed over here are not lost to the display: the next redraw reads the buffer again.
void TrendWindow::cycleAdded() {
    // A paused, reviewing or hidden trend costs nothing per cycle.
    if (isVisible() && !pauseButton->isChecked() && !review_)
        redraw();
}

// The range shown while not paused, ending at the newest sample. With a span of 60000 and the last
// sample at 500000 it is 440000 to 500000.
std::pair<qint64, qint64> TrendWindow::followedRange() const {
    const TrendBuffer& buffer = shownBuffer();
    // A span of 0 means everything held, which a recording under review always uses. The max()
    // covers the index -1 of a box with no selection.
    const qint64 span =
        review_ ? 0 : SPANS_MS[static_cast<std::size_t>(std::max(0, spanBox->currentIndex()))];
    // An empty buffer has no last sample, so the range ends at the recording's clock instead.
    const qint64 last = buffer.size() > 0 ? buffer.timeAt(buffer.size() - 1)
                                          : recording_.clock().nowUtc().toMSecsSinceEpoch();
    qint64 start = span > 0 ? last - span : (buffer.size() > 0 ? buffer.timeAt(0) : last);
    // Keeps the range at least one second wide, so that a single sample does not give a width of
    // zero: one at 5000 shows 4000 to 5000.
    if (last - start < 1000)
        start = last - 1000;
    return {start, last};
}

// The buffer and the range must be set before rebuild(), which reduces them to pixel columns;
// update() then only schedules the paint.
void TrendWindow::redraw() {
    const auto [start, end] =
        pauseButton->isChecked() ? std::pair(frozenStart_, frozenEnd_) : followedRange();
    // Set each time because the source may have switched between live and review since the last
    // call.
    plot->setBuffer(shownBuffer());
    plot->setRange(start, end);
    plot->rebuild();
    plot->update();
    legend->setStats(shownBuffer().statsBetween(start, end));
    // The pointer may be at rest while the samples under it change, so its read-out is refreshed
    // too.
    if (plot->cursorTime() >= 0)
        cursorMoved(plot->cursorTime());
}

void TrendWindow::pauseToggled(bool paused) {
    // zoomTo() and resetZoom() flip the button themselves and redraw afterwards; their toggles
    // must not be taken for a click.
    if (settingPause_)
        return;
    if (paused) {
        // Only the range is frozen, taken from what the plot shows now. A later redraw still reads
        // the current buffer.
        frozenStart_ = plot->rangeStart();
        frozenEnd_ = plot->rangeEnd();
    }
    redraw();
}

void TrendWindow::zoomTo(qint64 t0, qint64 t1) {
    // Narrower than a few samples shows nothing more.
    if (t1 - t0 < 100)
        t1 = t0 + 100;
    frozenStart_ = t0;
    frozenEnd_ = t1;
    // Without the flag, checking the button would reach pauseToggled(), which would overwrite the
    // new range with the one the plot still shows.
    settingPause_ = true;
    pauseButton->setChecked(true);
    settingPause_ = false;
    redraw();
}

// Returns to the followed range and thereby also ends a pause. The redraw is explicit because an
// already released button emits no toggle; the flag avoids a second one when it does.
void TrendWindow::resetZoom() {
    settingPause_ = true;
    pauseButton->setChecked(false);
    settingPause_ = false;
    redraw();
}

QString TrendWindow::readoutAt(qint64 timeMs) const {
    const TrendBuffer& buffer = shownBuffer();
    if (buffer.size() == 0 || timeMs < 0)
        return {};
    // Takes the sample nearest in time. With samples at 1000 and 1200, time 1080 is 80 from the
    // first and 120 from the second, so it steps back to the first; at 1100 the tie keeps the
    // later one. Past the last sample it steps back to that one.
    std::size_t i = buffer.lowerBound(timeMs);
    if (i == buffer.size() || (i > 0 && timeMs - buffer.timeAt(i - 1) < buffer.timeAt(i) - timeMs))
        i = i == 0 ? 0 : i - 1;
    QString text = QDateTime::fromMSecsSinceEpoch(buffer.timeAt(i)).toString("HH:mm:ss.zzz");
    for (int s : checkedSeries()) {
        const float v = buffer.valueAt(i, s);
        // NaN marks a missing value, so such a series is left out of the text.
        if (!std::isnan(v)) {
            const QString unit = trendSeriesUnit(s);
            text +=
                QStringLiteral("   %1 %2")
                    .arg(trendSeriesName(s), csvNumber(v, 5) + (unit.isEmpty() ? "" : " " + unit));
        }
    }
    return text;
}

// Runs on pointer moves and from redraw(). A negative time or an empty buffer leaves every value
// NaN and the text empty, which clears the read-out.
void TrendWindow::cursorMoved(qint64 timeMs) {
    const TrendBuffer& buffer = shownBuffer();
    TrendValues values;
    values.fill(NAN);
    if (timeMs >= 0 && buffer.size() > 0) {
        // The same choice of nearest sample as in readoutAt(); change both together, or the legend
        // and the text would describe different samples.
        std::size_t i = buffer.lowerBound(timeMs);
        if (i == buffer.size() ||
            (i > 0 && timeMs - buffer.timeAt(i - 1) < buffer.timeAt(i) - timeMs))
            i = i == 0 ? 0 : i - 1;
        values = buffer.at(i).values;
    }
    legend->setCursorValues(values);
    const QString readout = readoutAt(timeMs);
    cursorLabel->setToolTip(readout);
    cursorLabel->setText(
        cursorLabel->fontMetrics().elidedText(readout, Qt::ElideRight, cursorLabel->width()));
}

void TrendWindow::openRecording(const QString& path) {
    // The path is captured by value, so the read does not depend on the caller's string staying
    // alive.
    openRecording(QFileInfo(path).fileName(),
                  [path](TrendBuffer& into, TrendCsvProgress& progress) {
                      return readTrendCsvFile(path, into, &progress);
                  });
}

void TrendWindow::openRecording(const QString& name, RecordingLoader::Read read) {
    // Kept apart from reviewName_ until the read succeeds, so a failed or cancelled opening leaves
    // the name of the recording on show untouched.
    openingName_ = name;
    loader_->start(std::move(read));
    // arg() fills in %1 now; %p is left for the progress bar, which replaces it with the
    // percentage.
    openProgress->setFormat(QStringLiteral("Opening %1: %p%").arg(name));
    // Resets the bar before it appears, as it may still hold the value or busy state of an earlier
    // opening.
    openingProgressed(0);
    showOpening(true);
}

void TrendWindow::cancelOpening() {
    loader_->cancel();
    // Cleared so that the next opening, if not started from the button, does not inherit the
    // request for message boxes.
    openingAsked_ = false;
    showOpening(false);
}

void TrendWindow::showOpening(bool opening) {
    openProgress->setVisible(opening);
    cancelOpenButton->setVisible(opening);
    // Disabled while a file is being read, so the button cannot start a second opening over the
    // first.
    openButton->setEnabled(!opening);
}

void TrendWindow::openingProgressed(int percent) {
    // A size not known (a pipe): the bar only shows that it is busy.
    openProgress->setRange(0, percent < 0 ? 0 : 100);
    openProgress->setValue(std::max(percent, 0));
}

void TrendWindow::openingFinished(const TrendCsvReading& reading,
                                  std::shared_ptr<TrendBuffer> buffer) {
    showOpening(false);
    // Copied and cleared before the signal and the message boxes: a modal box runs its own event
    // loop, in which another opening may begin and set the flag again.
    const bool asked = openingAsked_;
    openingAsked_ = false;
    const QString summary = trendCsvSummary(reading);
    if (reading.ok) {
        // This may free the recording the plot still points to. resetZoom() below gives the plot
        // the new buffer, so it must run before control returns to the event loop and a paint.
        review_ = std::move(buffer);
        reviewName_ = openingName_;
        sourceLabel->setText(QStringLiteral("Recording %1: %2").arg(reviewName_, summary));
        setWindowTitle(QStringLiteral("Trend - %1").arg(reviewName_));
        liveButton->show();
        // The span has no effect on a recording, which is shown whole.
        spanBox->setEnabled(false);
        resetZoom();
    }
    // Emitted for success and failure alike, and ahead of the boxes, which would hold it back
    // until they are closed.
    emit recordingOpened(reading.ok, summary);
    if (!asked)
        return;
    if (!reading.ok)
        QMessageBox::warning(this, "Open recording", summary);
    else if (reading.badRows > 0)
        QMessageBox::information(this, "Open recording", summary);
}

void TrendWindow::showLive() {
    // As when a recording is opened, the plot must be given another buffer before it paints again;
    // the resetZoom() at the end does so.
    review_.reset();
    reviewName_.clear();
    sourceLabel->setText("Live");
    setWindowTitle("Trend");
    liveButton->hide();
    spanBox->setEnabled(true);
    resetZoom();
}

namespace {
// Turns a FileError into a false result with its text in why, which may be null. Other exceptions
// pass through to the caller.
bool writeExport(const QString& path, const QByteArray& bytes, QString* why) {
    try {
        writeFileAtomically(path, bytes);
        return true;
    } catch (const FileError& e) {
        if (why)
            *why = QString::fromLocal8Bit(e.what());
        return false;
    }
}
} // namespace

bool TrendWindow::savePng(const QString& path, QString* why) {
    // The image is encoded in memory first, so a failed encoding ends before the target file is
    // touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Plot and legend side by side with a gap of 8: a plot 900 wide and a legend 340 wide give
    // 1248, with the legend starting at 908.
    QPixmap image(plot->size() + QSize(legend->width() + 8, 0));
    // A new pixmap has undefined contents, and neither widget paints the gap.
    image.fill(palette().color(QPalette::Window));
    plot->render(&image);
    legend->render(&image, QPoint(plot->width() + 8, 0));
    if (!image.save(&buffer, "PNG")) {
        if (why)
            *why = QStringLiteral("the image cannot be encoded");
        return false;
    }
    return writeExport(path, bytes, why);
}

bool TrendWindow::exportCsv(const QString& path, QString* why) {
    // Takes the checked series and the range on screen, so a zoom or pause also narrows what is
    // exported.
    return writeExport(path, trendCsv(shownBuffer(), checkedSeries(), shownStartMs(), shownEndMs()),
                       why);
}

void TrendWindow::savePngClicked() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save as PNG", "trend.png", "PNG images (*.png)");
    QString why;
    // An empty path means the dialog was cancelled, which is no error and shows no message.
    if (!path.isEmpty() && !savePng(path, &why))
        QMessageBox::warning(this, "Save as PNG",
                             QStringLiteral("The image was not saved: %1").arg(why));
}

void TrendWindow::exportCsvClicked() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Export CSV", "trend.csv", "CSV files (*.csv)");
    QString why;
    if (!path.isEmpty() && !exportCsv(path, &why))
        QMessageBox::warning(this, "Export CSV",
                             QStringLiteral("The samples were not exported: %1").arg(why));
}

void TrendWindow::openRecordingClicked() {
    const QString path = QFileDialog::getOpenFileName(this, "Open recording", QString(),
                                                      "CSV recordings (*.csv);;All files (*)");
    if (path.isEmpty())
        return;
    openRecording(path);
    // Lets openingFinished() report a failure or bad rows in a message box. Callers that use
    // openRecording() directly leave the flag unset and get only the signal.
    openingAsked_ = true;
}
