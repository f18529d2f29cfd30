// The figures of a production line: first-pass yield and retests per
// station and day, and the process capability (Cpk) of a step's results.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// A unit is its unit name and serial number; its first closed run is its
// first attempt, wherever and whenever it was made. A run that did not
// pass (FAILED or ABORTED) on a first attempt counts against the yield.
struct YieldQuery {
    QDate since;     // UTC days from this one; invalid: all
    QString station; // empty: all
};

struct YieldLine {
    QString station;
    QString day; // UTC, "2026-12-15"
    std::int64_t runs = 0;
    std::int64_t firstRuns = 0;
    std::int64_t firstPassed = 0;
    std::int64_t retests = 0;

    // Percent; none when there is nothing to divide by.
    std::optional<double> firstPassYield() const;
    std::optional<double> retestRate() const;
};

struct CpkQuery {
    QString step; // the "Step" cell, blanks around it not counted
    QDate since;
};

// One group of a step's numeric results: a station, a part (the unit name)
// and the limits the results were judged by.
struct CpkLine {
    QString station;
    QString part;
    std::optional<double> lower;
    std::optional<double> upper;
    std::int64_t count = 0;
    double mean = 0.0;
    // The sample standard deviation; none with fewer than two results.
    std::optional<double> deviation;
    // min(upper - mean, mean - lower) / (3 deviation), over the limits there are.
    std::optional<double> cpk;
};

// Cpk below this is flagged.
constexpr double CPK_FLOOR = 1.33;

// Sums results up by group as they come (Welford's running mean and
// variance, which stays exact where a sum of squares loses the digits of
// values such as 230.001).
class CpkTally {
public:
    void add(const QString& station, const QString& part, std::optional<double> lower,
             std::optional<double> upper, double result);
    // Ordered by station, part and limits.
    QList<CpkLine> lines() const;

private:
    struct Group {
        CpkLine line;
        double squares = 0.0;
    };
    QHash<QString, Group> groups_;
};

// CSV with a header row, as --yield and --cpk print them.
QString yieldCsvHeader();
QString yieldCsvLine(const YieldLine& line);
QString cpkCsvHeader();
QString cpkCsvLine(const CpkLine& line);
// The cells of a line as the window shows them (the CSV's, unquoted).
QStringList yieldCells(const YieldLine& line);
QStringList cpkCells(const CpkLine& line);
QStringList yieldTitles();
QStringList cpkTitles();
