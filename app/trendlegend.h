// The trend's legend: a row per series with its line sample, the value at
// the cursor and the minimum, mean and maximum over the shown time range.
// A click on a row hides or shows that series.
//
// GUI thread only.
#pragma once

#include "trendpyramid.h"

#include <QTableWidget>

class TrendLegend : public QTableWidget {
    Q_OBJECT
public:
    enum Column { SeriesColumn, CursorColumn, MinColumn, MeanColumn, MaxColumn };

    explicit TrendLegend(QWidget* parent = nullptr);

    void setSeriesShown(int series, bool shown);
    bool seriesShown(int series) const;
    void toggle(int series);
    // The values at the cursor (NaN: none there); all NaN clears the column.
    void setCursorValues(const TrendValues& values);
    void setStats(const TrendStatsRow& stats);
    // The row's text in Column, for tests and the review's figures.
    QString text(int series, Column column) const;

signals:
    void seriesToggled(int series, bool shown);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setCellText(int series, Column column, const QString& text);
    // Line samples and text colours follow the palette.
    void restyle();
};
