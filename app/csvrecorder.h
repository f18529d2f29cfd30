// The measurement recording: one CSV row per completed measurement cycle
// (or per interval), and event rows between them.
// UTF-8, LF, comma-separated, a header row, numbers in the C locale,
// so that spreadsheets, pandas and gnuplot read the file as it is.
//
// The last column, "event", is empty on measurement rows. An event row (the
// link lost or back, the output switched, a setpoint changed) carries its
// time, its elapsed seconds and the event text, every other cell empty.
//
// Each row is written to the system on its own, so a crash loses at most the
// row in progress; the first failed write stops the recording, names the
// system's reason and leaves every row before it in the file.
#pragma once

#include "measurementsample.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <memory>

// "time,elapsed_s,U1_V,I1_A,...,output,status,event" for 1 or 3 phases.
QByteArray csvHeader(int phases);
// One row: ISO 8601 local time with milliseconds and UTC offset, seconds
// since Start, the values of Phases phases (empty where none was read or
// the number is not finite), output 1/0 and the status word (each empty
// when the cycle read none), an empty event.
// Ends with LF.
QByteArray csvRow(const MeasurementSample& sample, const QDateTime& start, int phases);
// An event row: time, seconds since Start, Event as a neutralised cell.
QByteArray csvEventRow(const QDateTime& time, const QDateTime& start, int phases,
                       const QString& event);
// ISO 8601 local time with milliseconds and the UTC offset.
QString csvTimestamp(const QDateTime& time);
// A number as the recording writes it: C locale, no thousands separator,
// empty for NaN and infinities. Precision: significant digits (7 for a
// float's).
QString csvNumber(double value, int precision = 10);

class CsvRecorder {
public:
    CsvRecorder() = default;
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    // Creates Path (or empties it when Overwrite) and writes the header.
    // False, with error() set, when the file cannot be written, is no
    // regular file, or exists and Overwrite is false.
    bool start(const QString& path, int phases, const QDateTime& start, bool overwrite = true);
    // The same on a device that is open for writing already (tests).
    bool start(std::unique_ptr<QIODevice> device, const QString& name, int phases,
               const QDateTime& start);
    // Appends the sample's row, unless the previous row is less than the
    // interval older. A failed write stops the recording and returns false;
    // error() then says why.
    bool append(const MeasurementSample& sample);
    // Appends an event row (whatever the interval).
    bool appendEvent(const QDateTime& time, const QString& event);
    void stop();

    // At most one measurement row per IntervalMs (0: every cycle).
    void setIntervalMs(qint64 intervalMs) { intervalMs_ = intervalMs; }
    qint64 intervalMs() const { return intervalMs_; }

    bool recording() const { return device_ != nullptr; }
    const QString& fileName() const { return name_; }
    // Measurement rows written; events() event rows.
    qint64 rows() const { return rows_; }
    qint64 events() const { return events_; }
    qint64 bytes() const { return bytes_; }
    const QString& error() const { return error_; }

private:
    bool write(const QByteArray& bytes);

    std::unique_ptr<QIODevice> device_;
    QString name_;
    QString error_;
    QDateTime start_;
    QDateTime lastRowTime_;
    int phases_ = 1;
    qint64 intervalMs_ = 0;
    qint64 rows_ = 0;
    qint64 events_ = 0;
    qint64 bytes_ = 0;
};
