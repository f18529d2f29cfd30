#include "trendlegend.h"

#include "trendstyle.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

// Five significant digits, so 1234.567 reads 1234.6 and 123456 reads 1.2346e+05; NaN and
// infinities give an empty text.
QString figure(double v) {
    return std::isfinite(v) ? QString::number(v, 'g', 5) : QString();
}

// The style outlines an item's check box in a shade of the window colour,
// which vanishes on a dark base: the box of a hidden series could not be
// seen. Its outline is drawn again between the text and the base colour.
class CheckBoxDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        if (!(item.features & QStyleOptionViewItem::HasCheckIndicator))
            return;
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect box =
            style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, widget);
        const QColor text = option.palette.color(QPalette::Text);
        const QColor base = option.palette.color(QPalette::Base);
        const QColor outline = QColor::fromRgbF(0.7f * text.redF() + 0.3f * base.redF(),
                                                0.7f * text.greenF() + 0.3f * base.greenF(),
                                                0.7f * text.blueF() + 0.3f * base.blueF());
        painter->save();
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// Room a cell's text leaves on either side.
constexpr int CELL_MARGIN = 6;

} // namespace

TrendLegend::TrendLegend(QWidget* parent) : QTableWidget(TREND_SERIES_COUNT, 5, parent) {
    setObjectName("trendLegend");
    setHorizontalHeaderLabels({"Series", "Cursor", "Min", "Mean", "Max"});
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    setIconSize(QSize(30, 10));
    setToolTip("Click a series to hide or show it");
    setItemDelegate(new CheckBoxDelegate(this));
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        auto* name = new QTableWidgetItem(trendSeriesCaption(s));
        // Shown as a check mark, toggled by the row click below (not by the
        // view, which would toggle a second time).
        name->setFlags(Qt::ItemIsEnabled);
        name->setData(Qt::CheckStateRole, Qt::Unchecked);
        setItem(s, SeriesColumn, name);
        for (int c = CursorColumn; c <= MaxColumn; ++c) {
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled);
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(s, c, cell);
        }
    }
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int) { toggle(row); });
    restyle();
}

bool TrendLegend::seriesShown(int series) const {
    return item(series, SeriesColumn)->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TrendLegend::setSeriesShown(int series, bool shown) {
    item(series, SeriesColumn)->setData(Qt::CheckStateRole, shown ? Qt::Checked : Qt::Unchecked);
    const QColor color =
        palette().color(shown ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    for (int c = SeriesColumn; c <= MaxColumn; ++c)
        item(series, c)->setForeground(color);
}

void TrendLegend::toggle(int series) {
    if (series < 0 || series >= TREND_SERIES_COUNT)
        return;
    // The state changes before the signal goes out, so a slot that asks seriesShown gets the new
    // value.
    const bool shown = !seriesShown(series);
    setSeriesShown(series, shown);
    emit seriesToggled(series, shown);
}

void TrendLegend::setCursorValues(const TrendValues& values) {
    for (int s = 0; s < TREND_SERIES_COUNT; ++s)
        setCellText(s, CursorColumn, figure(values[static_cast<std::size_t>(s)]));
}

void TrendLegend::setStats(const TrendStatsRow& stats) {
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const TrendStats& st = stats[static_cast<std::size_t>(s)];
        setCellText(s, MinColumn, st.empty() ? QString() : figure(st.min));
        setCellText(s, MeanColumn, st.empty() ? QString() : figure(st.mean()));
        setCellText(s, MaxColumn, st.empty() ? QString() : figure(st.max));
    }
}

void TrendLegend::setCellText(int series, Column column, const QString& text) {
    // Only a changed cell is laid out and painted again; a column widens to
    // its widest text and never narrows, so the figures do not jump about.
    // (A column fitted to its contents by the header measures all 24 rows
    // again at every change of one.)
    QTableWidgetItem* cell = item(series, column);
    if (cell->text() == text)
        return;
    cell->setText(text);
    const int width = fontMetrics().horizontalAdvance(text) + 2 * CELL_MARGIN;
    if (width > columnWidth(column))
        setColumnWidth(column, width);
}

QString TrendLegend::text(int series, Column column) const {
    return item(series, column)->text();
}

void TrendLegend::changeEvent(QEvent* event) {
    QTableWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

void TrendLegend::restyle() {
    const qreal ratio = devicePixelRatioF();
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        QPixmap sample(QSize(30, 10) * ratio);
        sample.setDevicePixelRatio(ratio);
        sample.fill(Qt::transparent);
        QPainter painter(&sample);
        QPen pen = trendSeriesPen(s, palette());
        pen.setWidthF(2.0);
        painter.setPen(pen);
        painter.drawLine(QPointF(1, 5), QPointF(29, 5));
        painter.end();
        item(s, SeriesColumn)->setIcon(QIcon(sample));
        setSeriesShown(s, seriesShown(s));
    }
    resizeColumnsToContents();
}
