/*
 * Loads a recorded CSV into a TrendBuffer and words the outcome for the user. The header decides
 * which cell feeds which series; then each row is skipped as an event, rejected as unreadable or
 * appended, and the buffer itself discards what exceeds its limits. A bad row is counted and does
 * not end the reading. Only a file that cannot be opened or a header that does not fit leaves ok
 * false, with the reason in error.
 */
#include "trendcsvreader.h"

#include "atomicfile.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

namespace {

// Limits only the messages kept; badRows still counts every rejected row.
constexpr int MAX_PROBLEMS_NAMED = 5;

// The cells of one CSV line; quoted cells may hold commas and doubled quotes.
QStringList splitCsvLine(const QString& line) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the two
            // would end the cell. The line "a""b",c gives the cells a"b and c.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    // No comma follows the last cell, so it is added here. A line ending in a comma thus yields an
    // empty last cell.
    cells << cell;
    return cells;
}

} // namespace

TrendCsvReading readTrendCsv(QIODevice& device, TrendBuffer& into) {
    TrendCsvReading reading;
    QByteArray headerLine = device.readLine();
    const QStringList header =
        splitCsvLine(QString::fromUtf8(headerLine).trimmed().remove(QChar(0xFEFF)));
    if (header.value(0) != "time") {
        reading.error = QStringLiteral("This is not a recording: its first line does not begin "
                                       "with the column \"time\".");
        return reading;
    }
    // Where each series is, by its column name.
    std::vector<std::pair<int, int>> columns; // (cell index, series)
    // Columns are matched by name, so their order is free and unknown ones are ignored. If a name
    // occurs twice, the first one counts.
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const int cell = static_cast<int>(header.indexOf(trendSeriesColumn(s)));
        if (cell >= 0)
            columns.emplace_back(cell, s);
    }
    if (columns.empty()) {
        reading.error = QStringLiteral("This is not a recording: it has no column of a measured "
                                       "value (U1_V, I1_A, ...).");
        return reading;
    }
    const int eventCell = static_cast<int>(header.indexOf("event"));

    // Cleared only once the header has been accepted: a refused file leaves the trend as it was.
    into.clear();
    std::size_t kept = 0;
    qint64 lineNumber = 1;
    auto bad = [&](const QString& why) {
        ++reading.badRows;
        if (reading.problems.size() < MAX_PROBLEMS_NAMED)
            reading.problems << QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
    };
    while (!device.atEnd()) {
        const QByteArray raw = device.readLine();
        ++lineNumber;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cells = splitCsvLine(line);
        // Tested before the cell count, so an event row is never reported as unreadable for its
        // length. A lost link becomes a break before the next row appended.
        if (eventCell >= 0 && !cells.value(eventCell).isEmpty()) {
            ++reading.eventRows;
            if (cells.value(eventCell).contains("link lost", Qt::CaseInsensitive))
                into.breakLine();
            continue;
        }
        // From here on cells is as long as the header, which keeps cells[0] and each mapped cell
        // index in range.
        if (cells.size() != header.size()) {
            bad(QStringLiteral("%1 cells where the header has %2").arg(cells.size()).arg(header.size()));
            continue;
        }
        const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
        if (!time.isValid()) {
            bad(QStringLiteral("\"%1\" is no time").arg(cells[0].left(40)));
            continue;
        }
        TrendPoint point;
        point.timeMs = time.toMSecsSinceEpoch();
        point.values.fill(NAN);
        bool readable = true;
        for (const auto& [cell, series] : columns) {
            const QString& text = cells[cell];
            if (text.isEmpty())
                continue; // no answer in that cycle
            bool ok = false;
            const double v = text.toDouble(&ok);
            // One unreadable number rejects the whole row, and leaving the loop at once makes it
            // count as a single bad row.
            if (!ok) {
                bad(QStringLiteral("\"%1\" in column %2 is no number")
                        .arg(text.left(40), header[cell]));
                readable = false;
                break;
            }
            // A non-finite number is kept as none: it is never drawn.
            point.values[static_cast<std::size_t>(series)] = static_cast<float>(v);
        }
        if (!readable)
            continue;
        into.append(point);
        ++reading.rows;
        // The append should have made the size kept + 1, so whatever is missing was dropped by the
        // buffer. With 100 points before and 98 after, 101 - 98 = 3 were dropped.
        if (into.size() <= kept)
            reading.droppedAsOld += static_cast<qint64>(kept + 1 - into.size());
        kept = into.size();
    }
    // Set even when no row was usable; the counts tell how much was read.
    reading.ok = true;
    return reading;
}

TrendCsvReading readTrendCsvFile(const QString& path, TrendBuffer& into) {
    QFile file(path);
    // An open failure arrives as an exception and is turned into a reading with an error, before
    // the buffer is touched.
    try {
        openForReading(file);
    } catch (const FileError& e) {
        TrendCsvReading reading;
        reading.error = QString::fromLocal8Bit(e.what());
        return reading;
    }
    TrendCsvReading reading = readTrendCsv(file, into);
    if (file.error() != QFileDevice::NoError && reading.ok)
        reading.problems << QStringLiteral("reading stopped early: %1").arg(file.errorString());
    return reading;
}

// Parts with a zero count are left out, so a clean file of 120 rows reads "Read 120 rows."
QString trendCsvSummary(const TrendCsvReading& reading) {
    if (!reading.ok)
        return reading.error;
    QString text = QStringLiteral("Read %1 rows").arg(reading.rows);
    if (reading.eventRows > 0)
        text += QStringLiteral(" (%1 event rows skipped)").arg(reading.eventRows);
    if (reading.droppedAsOld > 0)
        text += QStringLiteral("; the oldest %1 rows are beyond the trend's 7 days and not shown")
                    .arg(reading.droppedAsOld);
    if (reading.badRows > 0)
        text += QStringLiteral("; skipped %1 unreadable row%2: %3")
                    .arg(reading.badRows)
                    .arg(reading.badRows == 1 ? "" : "s")
                    .arg(reading.problems.join("; "));
    return text + '.';
}
