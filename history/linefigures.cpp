/*
 * Works out the line figures and formats them for tables and CSV. CpkTally takes results one at a
 * time and keeps a count, a mean and a sum of squares for each group instead of the results;
 * lines() turns these into deviation and Cpk. A figure that cannot be worked out stays an empty
 * optional and becomes a blank cell.
 */
#include "linefigures.h"

#include "csvcell.h"

#include <algorithm>
#include <cmath>

namespace {

// Empty for a whole of 0, so a line without runs shows no rate instead of dividing by zero.
std::optional<double> percent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

QString fixed(std::optional<double> value, int decimals) {
    return value ? QString::number(*value, 'f', decimals) : QString();
}

// 17 significant digits tell different doubles apart, so limits that differ even slightly get
// groups of their own.
QString limitKey(std::optional<double> limit) {
    return limit ? QString::number(*limit, 'g', 17) : QStringLiteral("-");
}

QString csv(const QStringList& cells) {
    QStringList fields;
    for (const QString& cell : cells)
        fields << csvField(cell);
    return fields.join(QLatin1Char(','));
}

} // namespace

std::optional<double> YieldLine::firstPassYield() const {
    return percent(firstPassed, firstRuns);
}

std::optional<double> YieldLine::retestRate() const {
    return percent(retests, runs);
}

void CpkTally::add(const QString& station, const QString& part, std::optional<double> lower,
                   std::optional<double> upper, double result) {
    // The zero characters keep the fields apart: station AB with part C does not share a group
    // with station A and part BC.
    const QString key =
        station + QChar(0) + part + QChar(0) + limitKey(lower) + QChar(0) + limitKey(upper);
    Group& group = groups_[key];
    CpkLine& line = group.line;
    if (line.count == 0) {
        line.station = station;
        line.part = part;
        line.lower = lower;
        line.upper = upper;
    }
    ++line.count;
    // delta is taken from the old mean and multiplied by the distance from the new one, which
    // gives the sum of squared deviations in one pass. Results 9, 10, 11 give means 9, 9.5, 10 and
    // squares 0, 0.5, 2.
    const double delta = result - line.mean;
    line.mean += delta / static_cast<double>(line.count);
    group.squares += delta * (result - line.mean);
}

QList<CpkLine> CpkTally::lines() const {
    QList<CpkLine> lines;
    for (const Group& group : groups_) {
        CpkLine line = group.line;
        if (line.count >= 2) {
            line.deviation = std::sqrt(group.squares / static_cast<double>(line.count - 1));
            std::optional<double> margin;
            if (line.upper)
                margin = *line.upper - line.mean;
            // The nearer limit counts, and INFINITY lets the lower one win when there is no upper.
            // With mean 10, deviation 1 and limits 7 and 12 the margin is 2, so Cpk is 2 / 3,
            // about 0.67.
            if (line.lower)
                margin = std::min(margin.value_or(INFINITY), line.mean - *line.lower);
            // Equal results have a deviation of 0, which cannot be divided by, so Cpk stays empty.
            if (margin && *line.deviation > 0.0)
                line.cpk = *margin / (3.0 * *line.deviation);
        }
        lines << line;
    }
    std::sort(lines.begin(), lines.end(), [](const CpkLine& a, const CpkLine& b) {
        if (a.station != b.station)
            return a.station < b.station;
        if (a.part != b.part)
            return a.part < b.part;
        // A missing limit sorts before any set one.
        if (a.lower != b.lower)
            return a.lower < b.lower;
        return a.upper < b.upper;
    });
    return lines;
}

QStringList yieldTitles() {
    return {"Station",      "Day (UTC)",          "Runs",    "First runs",
            "Passed first", "First-pass yield %", "Retests", "Retest rate %"};
}

QStringList yieldCells(const YieldLine& line) {
    return {line.station,
            line.day,
            QString::number(line.runs),
            QString::number(line.firstRuns),
            QString::number(line.firstPassed),
            fixed(line.firstPassYield(), 1),
            QString::number(line.retests),
            fixed(line.retestRate(), 1)};
}

QString yieldCsvHeader() {
    return QStringLiteral("station,day,runs,first_runs,passed_first,first_pass_yield_percent,"
                          "retests,retest_rate_percent");
}

QString yieldCsvLine(const YieldLine& line) {
    return csv(yieldCells(line));
}

QStringList cpkTitles() {
    return {"Station", "Part",      "Lower Limit", "Upper Limit", "Results",
            "Mean",    "Std. dev.", "Cpk",         "Flag"};
}

QStringList cpkCells(const CpkLine& line) {
    // Compares the unrounded Cpk, so a value just under the floor is flagged even if its cell
    // rounds up to it.
    const bool low = line.cpk && *line.cpk < CPK_FLOOR;
    return {line.station,
            line.part,
            fixed(line.lower, 3),
            fixed(line.upper, 3),
            QString::number(line.count),
            QString::number(line.mean, 'f', 4),
            fixed(line.deviation, 4),
            fixed(line.cpk, 2),
            low ? QStringLiteral("Cpk below %1").arg(CPK_FLOOR, 0, 'f', 2) : QString()};
}

QString cpkCsvHeader() {
    return QStringLiteral("station,part,lower_limit,upper_limit,results,mean,std_dev,cpk,flag");
}

QString cpkCsvLine(const CpkLine& line) {
    return csv(cpkCells(line));
}
