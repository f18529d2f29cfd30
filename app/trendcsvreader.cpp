/*
 * Reads a recorded CSV back into a TrendBuffer. The header line decides which cell belongs to
 * which series; after that the device is read in blocks, cut at newlines, and each line goes
 * through takeLine to takeRow, which appends one point or marks a break. A row that cannot be read
 * is counted and skipped, while a wrong header, a cancel or a file that cannot be opened ends the
 * reading with an error. Plain ASCII rows, times and numbers have short paths of their own, and
 * other forms fall back to Qt's parsing.
 */
#include "trendcsvreader.h"

#include "atomicfile.h"

#include <QDateTime>
#include <QFile>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Limits only the problems quoted in the message; badRows goes on counting.
constexpr int MAX_PROBLEMS_NAMED = 5;
// Read a block at a time: progress and a cancel are looked at between them.
constexpr qsizetype BLOCK_BYTES = 1 << 20;

// The cells of one CSV line; quoted cells may hold commas and doubled quotes.
QStringList splitCsvLine(const QString& line) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote is tested before a closing one, so "a ""b"", c",d gives the cells a
            // "b", c and d.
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
    // The last cell has no comma after it and is added here; a line ending in a comma therefore
    // gets an empty last cell.
    cells << cell;
    return cells;
}

bool isAsciiSpace(char c) {
    // The range from tab to carriage return includes the one left at the end of a line that ends
    // in CR LF.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// N decimal digits at P.
bool digits(const char* p, int n, int& value) {
    // The caller must make sure that n characters are there. After a failure value may hold the
    // digits read so far.
    value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the Gregorian calendar.
qint64 daysSinceEpoch(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the end. For 1970-01-01 the year
    // becomes 1969, era 4, year of era 369, day of year 306 and day of era 135080; 4 * 146097 +
    // 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<qint64>(era) * 146097 + dayOfEra - 719468;
}

// The month is used as an index and must be 1 to 12.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The time as the recorder writes it, "2026-12-15T10:00:00.000+01:00" or
// with "Z", read without a QDateTime (which costs more than the rest of the
// row); false for any other form, which QDateTime then reads.
bool recorderTime(const char* p, std::size_t n, qint64& ms) {
    // The date and time take 23 characters, "Z" one more and an offset such as "+01:00" six more.
    // With the length settled, the fixed positions below are within the cell.
    if (n != 24 && n != 29)
        return false;
    int year, month, day, hour, minute, second, milli;
    if (!digits(p, 4, year) || p[4] != '-' || !digits(p + 5, 2, month) || p[7] != '-' ||
        !digits(p + 8, 2, day) || p[10] != 'T' || !digits(p + 11, 2, hour) || p[13] != ':' ||
        !digits(p + 14, 2, minute) || p[16] != ':' || !digits(p + 17, 2, second) || p[19] != '.' ||
        !digits(p + 20, 3, milli))
        return false;
    // The month is checked before daysInMonth uses it, so the order of these tests matters. Hours,
    // minutes and seconds need no lower limit because digits() accepts no sign.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    int offsetMinutes = 0;
    if (n == 24) {
        if (p[23] != 'Z')
            return false;
    } else {
        int offsetHours, offsetMins;
        if ((p[23] != '+' && p[23] != '-') || !digits(p + 24, 2, offsetHours) || p[26] != ':' ||
            !digits(p + 27, 2, offsetMins) || offsetHours > 14 || offsetMins > 59)
            return false;
        // The sign covers hours and minutes together: "-03:30" is -210.
        offsetMinutes = (offsetHours * 60 + offsetMins) * (p[23] == '-' ? -1 : 1);
    }
    const qint64 minutes = (daysSinceEpoch(year, month, day) * 24 + hour) * 60 + minute;
    // The offset is subtracted to reach UTC: 10:00 at +01:00 is 09:00.
    ms = (minutes - offsetMinutes) * 60000 + second * 1000 + milli;
    return true;
}

// A view of bytes owned elsewhere, with end one past the last: the read block for plain lines, the
// local texts in takeLine for the others. It is valid only as long as those bytes stay in place.
struct Cell {
    const char* begin;
    const char* end;
    bool empty() const { return begin == end; }
    QString text() const { return QString::fromUtf8(begin, end - begin); }
};

// A number as the recorder writes it, read without a QString; anything else
// (a sign of its own, "inf", blanks) as QString::toDouble reads it.
bool readNumber(const Cell& cell, double& value) {
    bool plain = true;
    for (const char* p = cell.begin; p < cell.end && plain; ++p)
        plain = (*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == 'e' || *p == 'E';
    if (plain) {
        const auto [end, error] = std::from_chars(cell.begin, cell.end, value);
        if (error == std::errc() && end == cell.end)
            return true;
    }
    bool ok = false;
    value = cell.text().toDouble(&ok);
    return ok;
}

// Turns lines into points. takeHeader must succeed once before the first takeLine, and the buffer
// must then be empty, as kept_ starts at 0. The buffer and the result are only referenced and have
// to outlive the reader.
class Reader {
public:
    Reader(TrendBuffer& into, TrendCsvReading& reading) : into_(into), reading_(reading) {}

    // False when Header is not one of a recording (reading.error says why).
    bool takeHeader(const QByteArray& line);
    void takeLine(const char* begin, const char* end);

private:
    void takeRow(const std::vector<Cell>& cells);
    void bad(const QString& why);

    TrendBuffer& into_;
    TrendCsvReading& reading_;
    QStringList header_;
    // Where each series is, by its column name: (cell index, series).
    std::vector<std::pair<int, int>> columns_;
    // -1 when the recording has no event column.
    int eventCell_ = -1;
    qint64 lineNumber_ = 1;
    // The buffer's size after the last append, from which takeRow works out how many points that
    // append removed.
    std::size_t kept_ = 0;
    std::vector<Cell> cells_;
};

bool Reader::takeHeader(const QByteArray& line) {
    header_ = splitCsvLine(QString::fromUtf8(line).trimmed().remove(QChar(0xFEFF)));
    if (header_.value(0) != "time") {
        reading_.error = QStringLiteral("This is not a recording: its first line does not begin "
                                        "with the column \"time\".");
        return false;
    }
    // Columns are found by name, so their order is free and unknown ones are ignored. A name that
    // occurs twice counts at its first place.
    for (int s = 0; s < TREND_SERIES_COUNT; ++s) {
        const int cell = static_cast<int>(header_.indexOf(trendSeriesColumn(s)));
        if (cell >= 0)
            columns_.emplace_back(cell, s);
    }
    if (columns_.empty()) {
        reading_.error = QStringLiteral("This is not a recording: it has no column of a measured "
                                        "value (U1_V, I1_A, ...).");
        return false;
    }
    eventCell_ = static_cast<int>(header_.indexOf("event"));
    return true;
}

void Reader::bad(const QString& why) {
    ++reading_.badRows;
    // The reason goes in last, so a percent sign in quoted file text is not taken for a
    // placeholder.
    if (reading_.problems.size() < MAX_PROBLEMS_NAMED)
        reading_.problems << QStringLiteral("line %1: %2").arg(lineNumber_).arg(why);
}

void Reader::takeLine(const char* begin, const char* end) {
    // Counted before any return, so blank lines keep the reported numbers in step with the file.
    ++lineNumber_;
    while (begin < end && isAsciiSpace(*begin))
        ++begin;
    while (end > begin && isAsciiSpace(end[-1]))
        --end;
    bool plain = true;
    for (const char* p = begin; p < end && plain; ++p)
        plain = *p != '"' && static_cast<unsigned char>(*p) < 0x80;
    // The cell list is reused from row to row; the old views are discarded before new ones are
    // added.
    cells_.clear();
    if (plain) {
        // The recorder's own rows: ASCII without quotes, split in place.
        if (begin == end)
            return;
        const char* cell = begin;
        for (;;) {
            const auto* comma = static_cast<const char*>(std::memchr(cell, ',', end - cell));
            cells_.push_back({cell, comma ? comma : end});
            if (!comma)
                break;
            cell = comma + 1;
        }
        takeRow(cells_);
        return;
    }
    // Quotes or other characters: read as text, the cells then as UTF-8.
    const QString line = QString::fromUtf8(begin, end - begin).trimmed();
    if (line.isEmpty())
        return;
    std::vector<QByteArray> texts;
    for (const QString& cell : splitCsvLine(line))
        texts.push_back(cell.toUtf8());
    // These cells point into texts, which lives until takeRow has returned; takeRow keeps none of
    // them.
    for (const QByteArray& text : texts)
        cells_.push_back({text.constData(), text.constData() + text.size()});
    takeRow(cells_);
}

void Reader::takeRow(const std::vector<Cell>& cells) {
    const auto count = static_cast<int>(cells.size());
    // Event rows are handled before the cell count is checked, so they may be shorter or longer
    // than the header. Only "link lost" has an effect: the next point starts a new line.
    if (eventCell_ >= 0 && eventCell_ < count && !cells[eventCell_].empty()) {
        ++reading_.eventRows;
        if (cells[eventCell_].text().contains("link lost", Qt::CaseInsensitive))
            into_.breakLine();
        return;
    }
    // With the counts equal, every cell index found in the header is valid for this row.
    if (count != header_.size()) {
        bad(QStringLiteral("%1 cells where the header has %2").arg(count).arg(header_.size()));
        return;
    }
    TrendPoint point;
    const Cell& time = cells[0];
    if (!recorderTime(time.begin, static_cast<std::size_t>(time.end - time.begin), point.timeMs)) {
        const QDateTime parsed = QDateTime::fromString(time.text(), Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            bad(QStringLiteral("\"%1\" is no time").arg(time.text().left(40)));
            return;
        }
        point.timeMs = parsed.toMSecsSinceEpoch();
    }
    // Cells left empty and series the file does not have must stay without a value; the default of
    // 0 would be drawn as a measurement.
    point.values.fill(NAN);
    for (const auto& [cell, series] : columns_) {
        const Cell& text = cells[cell];
        if (text.empty())
            continue; // no answer in that cycle
        double v = 0;
        if (!readNumber(text, v)) {
            // Both texts are put in by one call, so a "%2" inside the cell's text is not replaced.
            // One bad number rejects the whole row, as nothing has been appended yet.
            bad(QStringLiteral("\"%1\" in column %2 is no number")
                    .arg(text.text().left(40), header_[cell]));
            return;
        }
        // A non-finite number is kept as none: it is never drawn.
        point.values[static_cast<std::size_t>(series)] = static_cast<float>(v);
    }
    into_.append(point);
    ++reading_.rows;
    // An append that removes nothing makes the buffer one larger. With 100 points kept and 98
    // afterwards, 100 + 1 - 98 = 3 were removed; the test before it keeps the unsigned difference
    // from going below zero.
    if (into_.size() <= kept_)
        reading_.droppedAsOld += static_cast<qint64>(kept_ + 1 - into_.size());
    kept_ = into_.size();
}

} // namespace

TrendCsvReading readTrendCsv(QIODevice& device, TrendBuffer& into, TrendCsvProgress* progress) {
    TrendCsvReading reading;
    Reader reader(into, reading);
    // A sequential device has no known size, which is passed on as 0.
    if (progress)
        progress->totalBytes.store(device.isSequential() ? 0 : device.size());
    const QByteArray headerLine = device.readLine();
    if (!reader.takeHeader(headerLine))
        return reading;
    // Cleared only once the header is accepted, so choosing a wrong file leaves the shown trend as
    // it was. A later cancel leaves the rows read up to then.
    into.clear();
    qint64 done = headerLine.size();
    QByteArray block;
    qsizetype held = 0; // bytes of a line not yet ended at the start of the block
    for (;;) {
        if (progress) {
            progress->bytesRead.store(done, std::memory_order_relaxed);
            if (progress->cancelled.load(std::memory_order_relaxed)) {
                reading.cancelled = true;
                reading.error = QStringLiteral("Opening the recording was cancelled.");
                return reading;
            }
        }
        // A line longer than a block makes the block larger.
        if (block.size() < held + BLOCK_BYTES)
            block.resize(held + BLOCK_BYTES);
        const qint64 got = device.read(block.data() + held, BLOCK_BYTES);
        // The end of the data and a read error both end the loop here; readTrendCsvFile tells them
        // apart.
        if (got <= 0)
            break;
        done += got;
        const char* line = block.constData();
        const char* end = block.constData() + held + got;
        while (const auto* newline =
                   static_cast<const char*>(std::memchr(line, '\n', end - line))) {
            reader.takeLine(line, newline);
            line = newline + 1;
        }
        // The unfinished line moves to the front and the next read continues behind it. Source and
        // target may overlap, hence memmove.
        held = end - line;
        std::memmove(block.data(), line, static_cast<std::size_t>(held));
    }
    // The last line may lack a newline and would otherwise be lost.
    if (held > 0)
        reader.takeLine(block.constData(), block.constData() + held);
    reading.ok = true;
    return reading;
}

// Opens the file and turns a failure to open into an error text, so a FileError from the opening
// does not reach the caller.
TrendCsvReading readTrendCsvFile(const QString& path, TrendBuffer& into,
                                 TrendCsvProgress* progress) {
    QFile file(path);
    try {
        openForReading(file);
    } catch (const FileError& e) {
        TrendCsvReading reading;
        reading.error = QString::fromLocal8Bit(e.what());
        return reading;
    }
    TrendCsvReading reading = readTrendCsv(file, into, progress);
    // A read error looks like the end of the file to readTrendCsv, so it is asked for here; the
    // rows read before it stay and ok remains true.
    if (file.error() != QFileDevice::NoError && reading.ok)
        reading.problems << QStringLiteral("reading stopped early: %1").arg(file.errorString());
    return reading;
}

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
