// Reads a recording (the CSV the "Record" button and --record write) into a
// trend buffer for review. The columns are found by their header names, so
// one- and three-phase files and files with or without the last `event`
// column read alike; event rows (an event and no values) carry no
// measurement and are skipped, a "link lost" event breaking the line. A row
// that cannot be read is skipped and named, every other row is kept.
//
// Plain logic; a reading may run on a thread of its own, into a buffer no
// other thread uses, with TrendCsvProgress to follow and cancel it.
#pragma once

#include "trendbuffer.h"

#include <QString>
#include <QStringList>

#include <atomic>

class QIODevice;

struct TrendCsvReading {
    // False when the file is not a recording at all (error says why); the
    // buffer is then left as it was.
    bool ok = false;
    QString error;
    qint64 rows = 0;      // measurement rows read into the buffer
    qint64 eventRows = 0; // skipped as events
    qint64 badRows = 0;   // skipped as unreadable
    QStringList problems; // "line 7: ..." for the first few bad rows
    // Rows older than the buffer holds (a recording longer than a week).
    qint64 droppedAsOld = 0;
    // Cancelled before the end (ok is false; the buffer holds a part).
    bool cancelled = false;
};

// Shared with a reading on another thread: how far it has come (of the
// device's size, 0 where it has none), and a cancel it obeys within a block
// of the file.
struct TrendCsvProgress {
    std::atomic<qint64> totalBytes{0};
    std::atomic<qint64> bytesRead{0};
    std::atomic<bool> cancelled{false};
};

// Reads Device (UTF-8, LF or CR LF) into Into, which is cleared first when the
// header is one of a recording.
TrendCsvReading readTrendCsv(QIODevice& device, TrendBuffer& into,
                             TrendCsvProgress* progress = nullptr);
// The same from a file; a file that cannot be opened is an error naming it.
TrendCsvReading readTrendCsvFile(const QString& path, TrendBuffer& into,
                                 TrendCsvProgress* progress = nullptr);
// "Read 1234 rows; skipped 2 unreadable rows: line 7: ..." for a message.
QString trendCsvSummary(const TrendCsvReading& reading);
