#include "trendstyle.h"

#include "trendbuffer.h"

#include <QPalette>

#include <cmath>

QString trendSeriesName(int series) {
    return QString::fromLatin1(QUANTITY_SYMBOLS[static_cast<std::size_t>(series / PHASE_COUNT)]) +
           QString::number(series % PHASE_COUNT + 1);
}

QString trendSeriesUnit(int series) {
    return QString::fromLatin1(QUANTITY_UNITS[static_cast<std::size_t>(series / PHASE_COUNT)]);
}

QString trendSeriesCaption(int series) {
    const QString unit = trendSeriesUnit(series);
    return unit.isEmpty() ? trendSeriesName(series) : trendSeriesName(series) + " (" + unit + ")";
}

namespace {

double luma(const QColor& c) {
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
}

// The colour of Hue whose grey value is Target, found by bisection on the
// HSL lightness (grey value rises with it).
QColor withLuma(int hue, double target) {
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 20; ++i) {
        const double mid = (low + high) / 2;
        if (luma(QColor::fromHslF(hue / 360.0f, 0.85f, static_cast<float>(mid))) < target)
            low = mid;
        else
            high = mid;
    }
    return QColor::fromHslF(hue / 360.0f, 0.85f, static_cast<float>((low + high) / 2));
}

} // namespace

QColor trendPhaseColor(int phase, const QPalette& palette) {
    // L1 red-brown, L2 blue, L3 green, as on the usual phase markings; the
    // grey values step away from the background so each phase has its own.
    static const int hues[PHASE_COUNT] = {15, 215, 130};
    const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
    static const double onLight[PHASE_COUNT] = {0.16, 0.33, 0.52};
    static const double onDark[PHASE_COUNT] = {0.88, 0.70, 0.52};
    const int i = std::clamp(phase, 1, PHASE_COUNT) - 1;
    return withLuma(hues[i], dark ? onDark[i] : onLight[i]);
}

QPen trendSeriesPen(int series, const QPalette& palette) {
    QPen pen(trendPhaseColor(series % PHASE_COUNT + 1, palette));
    pen.setWidthF(1.0);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    // Dash and gap lengths in pen widths: solid voltage, dashed current,
    // dotted power and so on, each quantity its own rhythm.
    switch (Quantity(series / PHASE_COUNT)) {
    case Quantity::Voltage:
        break;
    case Quantity::Current:
        pen.setDashPattern({7, 4});
        break;
    case Quantity::ActivePower:
        pen.setDashPattern({1, 3});
        break;
    case Quantity::ApparentPower:
        pen.setDashPattern({8, 3, 2, 3});
        break;
    case Quantity::ReactivePower:
        pen.setDashPattern({8, 3, 2, 3, 2, 3});
        break;
    case Quantity::PeakCurrent:
        pen.setDashPattern({14, 5});
        break;
    case Quantity::PowerFactor:
        pen.setDashPattern({3, 3});
        break;
    case Quantity::CrestFactor:
        pen.setDashPattern({14, 3, 3, 3});
        break;
    }
    return pen;
}

QString trendUnitTitle(const QString& unit) {
    if (unit == "V")
        return QStringLiteral("Voltage (V)");
    if (unit == "A")
        return QStringLiteral("Current (A)");
    if (unit == "W")
        return QStringLiteral("Power (W)");
    if (unit == "VA")
        return QStringLiteral("Apparent power (VA)");
    return QStringLiteral("Ratio");
}
