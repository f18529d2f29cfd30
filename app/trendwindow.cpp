#include "trendwindow.h"

#include "atomicfile.h"
#include "csvrecorder.h"
#include "guard.h"
#include "recordingcontrol.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QString seriesUnit(int series) {
    return QString::fromLatin1(QUANTITY_UNITS[static_cast<std::size_t>(series / PHASE_COUNT)]);
}

// "U1 (V)", "PF2".
QString seriesCaption(int series) {
    const QString unit = seriesUnit(series);
    const QString name =
        QString::fromLatin1(QUANTITY_SYMBOLS[static_cast<std::size_t>(series / PHASE_COUNT)]) +
        QString::number(series % PHASE_COUNT + 1);
    return unit.isEmpty() ? name : name + " (" + unit + ")";
}

QColor seriesColor(int series) {
    // Phases keep the usual L1/L2/L3 hues; quantities differ in lightness.
    static const int hues[PHASE_COUNT] = {20, 220, 130};
    const int quantity = series / PHASE_COUNT;
    return QColor::fromHsv(hues[series % PHASE_COUNT], 200, 120 + 17 * (quantity % 8));
}

} // namespace

TrendWindow::TrendWindow(RecordingControl& recording, QWidget* parent)
    : QWidget(parent, Qt::Window), recording_(recording) {
    setObjectName("trendWindow");
    setWindowTitle("Trend");
    resize(1000, 560);

    seriesList = new QListWidget(this);
    seriesList->setObjectName("seriesList");
    seriesList->setMaximumWidth(110);
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        auto* item = new QListWidgetItem(seriesCaption(s), seriesList);
        const Quantity q = Quantity(s / PHASE_COUNT);
        const bool byDefault = q == Quantity::Voltage || q == Quantity::Current;
        item->setCheckState(byDefault ? Qt::Checked : Qt::Unchecked);
        item->setForeground(seriesColor(s));
    }
    // Voltage and current first, the way the list is read.
    connect(seriesList, &QListWidget::itemChanged, this, guarded([this] { redraw(); }));

    spanBox = new QComboBox(this);
    spanBox->setObjectName("spanBox");
    spanBox->addItems({"60 s", "10 min", "1 h", "All"});
    connect(spanBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            guarded([this] { redraw(); }));
    pauseButton = new QPushButton("Pause", this);
    pauseButton->setObjectName("pauseButton");
    pauseButton->setCheckable(true);
    connect(pauseButton, &QPushButton::toggled, this,
            guarded([this] { pauseToggled(pauseButton->isChecked()); }));
    savePngButton = new QPushButton("Save as PNG", this);
    savePngButton->setObjectName("savePngButton");
    connect(savePngButton, &QPushButton::clicked, this, guarded([this] { savePngClicked(); }));
    exportCsvButton = new QPushButton("Export CSV", this);
    exportCsvButton->setObjectName("exportCsvButton");
    connect(exportCsvButton, &QPushButton::clicked, this, guarded([this] { exportCsvClicked(); }));
    cursorLabel = new QLabel(this);
    cursorLabel->setObjectName("cursorLabel");
    cursorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat("HH:mm:ss");
    timeAxis_->setTitleText("Time");
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, guarded([this] {
                // Zoom and pan of a paused trend: decimate for the new range.
                if (!settingRange_ && pauseButton->isChecked())
                    redraw();
            }));
    chartView = new QChartView(chart_, this);
    chartView->setObjectName("chartView");
    chartView->setRenderHint(QPainter::Antialiasing, false);
    chartView->setMouseTracking(true);
    chartView->viewport()->installEventFilter(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("Show the last", this));
    bar->addWidget(spanBox);
    bar->addWidget(pauseButton);
    bar->addWidget(cursorLabel, 1);
    bar->addWidget(savePngButton);
    bar->addWidget(exportCsvButton);
    auto* body = new QHBoxLayout;
    body->addWidget(seriesList);
    body->addWidget(chartView, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(bar);
    outer->addLayout(body, 1);

    connect(&recording_, &RecordingControl::cycleAdded, this, guarded([this] { cycleAdded(); }));
    redraw();
}

TrendWindow::~TrendWindow() {}

std::vector<int> TrendWindow::checkedSeries() const {
    std::vector<int> checked;
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        if (seriesList->item(s)->checkState() == Qt::Checked)
            checked.push_back(s);
    return checked;
}

void TrendWindow::cycleAdded() {
    // A paused or hidden trend costs nothing per cycle.
    if (isVisible() && !pauseButton->isChecked())
        redraw();
}

QValueAxis* TrendWindow::unitAxis(const QString& unit) {
    auto found = unitAxes_.find(unit);
    if (found != unitAxes_.end())
        return found->second;
    auto* axis = new QValueAxis;
    axis->setTitleText(unit.isEmpty() ? QStringLiteral("ratio") : unit);
    chart_->addAxis(axis, unitAxes_.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
    unitAxes_[unit] = axis;
    return axis;
}

std::vector<QLineSeries*>& TrendWindow::pieces(int series, std::size_t count) {
    std::vector<QLineSeries*>& list = pieces_[static_cast<std::size_t>(series)];
    while (list.size() < count) {
        auto* piece = new QLineSeries;
        piece->setName(seriesCaption(series));
        QPen pen(seriesColor(series));
        pen.setWidth(2);
        piece->setPen(pen);
        chart_->addSeries(piece);
        piece->attachAxis(timeAxis_);
        piece->attachAxis(unitAxis(seriesUnit(series)));
        // One legend entry per series, not per piece.
        for (QLegendMarker* marker : chart_->legend()->markers(piece))
            marker->setVisible(list.empty());
        list.push_back(piece);
    }
    return list;
}

void TrendWindow::redraw() {
    const TrendBuffer& buffer = recording_.trend();
    const bool scrolling = !pauseButton->isChecked();
    if (!scrolling) {
        shownStart_ = timeAxis_->min().toMSecsSinceEpoch();
        shownEnd_ = timeAxis_->max().toMSecsSinceEpoch();
    } else {
        const qint64 span =
            SPANS_MS[static_cast<std::size_t>(std::max(0, spanBox->currentIndex()))];
        const qint64 last = buffer.size() > 0 ? buffer.at(buffer.size() - 1).timeMs
                                              : recording_.clock().nowUtc().toMSecsSinceEpoch();
        shownEnd_ = last;
        shownStart_ = span > 0 ? last - span : (buffer.size() > 0 ? buffer.at(0).timeMs : last);
        if (shownEnd_ - shownStart_ < 1000)
            shownStart_ = shownEnd_ - 1000;
    }
    // Lowest and highest value of every two pixels: the envelope looks the
    // same as per pixel, and Qt Charts strokes and paints half the points.
    const int columns = std::max(100, static_cast<int>(chart_->plotArea().width()) / 2);

    std::map<QString, std::pair<double, double>> unitRanges;
    std::vector<std::vector<std::vector<QPointF>>> lines(TREND_SERIES_COUNT);
    std::vector<bool> shown(TREND_SERIES_COUNT, false);
    for (int s : checkedSeries()) {
        const auto i = static_cast<std::size_t>(s);
        shown[i] = true;
        lines[i] = decimateTrend(buffer, s, shownStart_, shownEnd_, columns);
        unitAxis(seriesUnit(s)); // made now, so its range is set below
        auto& range = unitRanges.try_emplace(seriesUnit(s), INFINITY, -INFINITY).first->second;
        for (const auto& line : lines[i])
            for (const QPointF& p : line) {
                range.first = std::min(range.first, p.y());
                range.second = std::max(range.second, p.y());
            }
    }

    // Qt Charts lays out (and strokes, for mouse hits) every line on an axis
    // whenever that axis moves: the old points go before the axes move and
    // the new ones come after, so each line is laid out once per redraw.
    for (auto& list : pieces_)
        for (QLineSeries* piece : list)
            if (piece->count() > 0)
                piece->clear();
    if (scrolling) {
        settingRange_ = true;
        timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(shownStart_),
                            QDateTime::fromMSecsSinceEpoch(shownEnd_));
        settingRange_ = false;
        timeAxis_->setFormat(shownEnd_ - shownStart_ > 3600000 * 20 ? "dd. HH:mm" : "HH:mm:ss");
    }
    for (auto& [unit, axis] : unitAxes_) {
        const auto found = unitRanges.find(unit);
        axis->setVisible(found != unitRanges.end());
        if (found == unitRanges.end() || !std::isfinite(found->second.first))
            continue;
        double low = found->second.first;
        double high = found->second.second;
        const double pad = std::max((high - low) * 0.05, std::max(std::fabs(high), 1.0) * 1e-3);
        axis->setRange(low - pad, high + pad);
    }

    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (!shown[i]) {
            for (QLineSeries* piece : pieces_[i])
                piece->setVisible(false);
            continue;
        }
        std::vector<QLineSeries*>& list = pieces(s, std::max<std::size_t>(lines[i].size(), 1));
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (k < lines[i].size())
                list[k]->replace(QList<QPointF>(lines[i][k].begin(), lines[i][k].end()));
            list[k]->setVisible(true);
            for (QLegendMarker* marker : chart_->legend()->markers(list[k]))
                marker->setVisible(k == 0);
        }
    }
}

QString TrendWindow::readoutAt(qint64 timeMs) const {
    const TrendBuffer& buffer = recording_.trend();
    if (buffer.size() == 0)
        return {};
    std::size_t i = buffer.lowerBound(timeMs);
    if (i == buffer.size() ||
        (i > 0 && timeMs - buffer.at(i - 1).timeMs < buffer.at(i).timeMs - timeMs))
        i = i == 0 ? 0 : i - 1;
    const TrendPoint& p = buffer.at(i);
    QString text = QDateTime::fromMSecsSinceEpoch(p.timeMs).toString("HH:mm:ss.zzz");
    for (int s : checkedSeries()) {
        const float v = p.values[static_cast<std::size_t>(s)];
        if (!std::isnan(v))
            text +=
                QStringLiteral("   %1 %2")
                    .arg(QString::fromLatin1(
                             QUANTITY_SYMBOLS[static_cast<std::size_t>(s / PHASE_COUNT)]) +
                             QString::number(s % PHASE_COUNT + 1),
                         csvNumber(v, 5) + (seriesUnit(s).isEmpty() ? "" : " " + seriesUnit(s)));
    }
    return text;
}

void TrendWindow::pauseToggled(bool paused) {
    // Paused: a box drawn with the mouse zooms; autoscroll resumes after.
    chartView->setRubberBand(paused ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
    if (!paused) {
        chart_->zoomReset();
        redraw();
    }
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != chartView->viewport())
        return QWidget::eventFilter(watched, event);
    const bool paused = pauseButton->isChecked();
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF value = chart_->mapToValue(
            chart_->mapFromScene(chartView->mapToScene(mouse->position().toPoint())));
        cursorLabel->setText(readoutAt(static_cast<qint64>(value.x())));
        if (panning_) {
            const QPoint delta = mouse->position().toPoint() - panFrom_;
            chart_->scroll(-delta.x(), delta.y());
            panFrom_ = mouse->position().toPoint();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (paused && mouse->button() == Qt::RightButton) {
            panning_ = true;
            panFrom_ = mouse->position().toPoint();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (panning_) {
            panning_ = false;
            return true;
        }
        break;
    case QEvent::Wheel:
        if (paused) {
            chart_->zoom(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? 1.25 : 0.8);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
bool writeExport(const QString& path, const QByteArray& bytes, QString* why) {
    try {
        writeNewFile(path, bytes);
        return true;
    } catch (const FileError& e) {
        if (why)
            *why = QString::fromLocal8Bit(e.what());
        return false;
    }
}
} // namespace

bool TrendWindow::savePng(const QString& path, QString* why) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!chartView->grab().save(&buffer, "PNG")) {
        if (why)
            *why = QStringLiteral("the image cannot be encoded");
        return false;
    }
    return writeExport(path, bytes, why);
}

bool TrendWindow::exportCsv(const QString& path, QString* why) {
    return writeExport(path, trendCsv(recording_.trend(), checkedSeries(), shownStart_, shownEnd_),
                       why);
}

void TrendWindow::savePngClicked() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save as PNG", "trend.png", "PNG images (*.png)");
    QString why;
    if (!path.isEmpty() && !savePng(path, &why))
        QMessageBox::warning(this, "Save as PNG", why);
}

void TrendWindow::exportCsvClicked() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Export CSV", "trend.csv", "CSV files (*.csv)");
    QString why;
    if (!path.isEmpty() && !exportCsv(path, &why))
        QMessageBox::warning(this, "Export CSV", why);
}
