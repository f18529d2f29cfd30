// How the trend tells its 24 series apart: a colour per phase, of clearly
// different lightness so the phases stay apart in grey print too, and a line
// style per quantity. The colours are chosen against the palette's base, so a
// light and a dark theme both read.
#pragma once

#include <QColor>
#include <QPen>
#include <QString>

class QPalette;

// "U1", "PF2".
QString trendSeriesName(int series);
// "V", "A", "" for a ratio.
QString trendSeriesUnit(int series);
// "U1 (V)", "PF2".
QString trendSeriesCaption(int series);
// The colour of a phase (1-3) on Palette's base.
QColor trendPhaseColor(int phase, const QPalette& palette);
// The pen of a series: its phase's colour and its quantity's dash pattern.
QPen trendSeriesPen(int series, const QPalette& palette);
// The value axis of a unit: "Voltage (V)" and the like.
QString trendUnitTitle(const QString& unit);
