// The measurement recording: one CSV row per completed measurement cycle.
// UTF-8, LF, comma-separated, a header row, numbers in the C locale, so that
// spreadsheets, pandas and gnuplot read the file as it is.
//
// Each row is written and flushed on its own, so a crash loses at most the
// row in progress; the first failed write stops the recording and leaves
// every row before it in the file.
#pragma once

#include "measurementsample.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <memory>

// "time,elapsed_s,U1_V,I1_A,...,output,status" for 1 or 3 phases.
QByteArray csvHeader(int phases);
// One row: ISO 8601 local time with milliseconds and UTC offset, seconds
// since Start, the values of Phases phases (empty where none was read),
// output 1/0, the status word. Ends with LF.
QByteArray csvRow(const MeasurementSample& sample, const QDateTime& start, int phases);
// ISO 8601 local time with milliseconds and the UTC offset.
QString csvTimestamp(const QDateTime& time);
// A number as the recording writes it: C locale, no thousands separator,
// empty for NaN. Precision: significant digits (7 for a float's).
QString csvNumber(double value, int precision = 10);

class CsvRecorder {
public:
    CsvRecorder() = default;
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    // Creates (truncates) Path and writes the header. False, with error()
    // set, when the file cannot be written.
    bool start(const QString& path, int phases, const QDateTime& start);
    // The same on a device that is open for writing already (tests).
    bool start(std::unique_ptr<QIODevice> device, const QString& name, int phases,
               const QDateTime& start);
    // Appends the sample's row. A failed write stops the recording and
    // returns false; error() then says why.
    bool append(const MeasurementSample& sample);
    void stop();

    bool recording() const { return device_ != nullptr; }
    const QString& fileName() const { return name_; }
    qint64 rows() const { return rows_; }
    qint64 bytes() const { return bytes_; }
    const QString& error() const { return error_; }

private:
    bool write(const QByteArray& bytes);

    std::unique_ptr<QIODevice> device_;
    QString name_;
    QString error_;
    QDateTime start_;
    int phases_ = 1;
    qint64 rows_ = 0;
    qint64 bytes_ = 0;
};
