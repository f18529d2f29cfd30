#include "csvrecorder.h"

#include "atomicfile.h"
#include "csvcell.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace {

QString elapsedSeconds(const QDateTime& start, const QDateTime& time) {
    return QString::number(static_cast<double>(start.msecsTo(time)) / 1000.0, 'f', 3);
}

// Writes all of Bytes to Fd; false with errno set when the system refuses.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

QByteArray csvHeader(int phases) {
    QString line = QStringLiteral("time,elapsed_s");
    for (int p = 1; p <= phases; ++p)
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            line += ',' + quantityColumn(Quantity(q), p);
    line += QStringLiteral(",output,status,event\n");
    return line.toUtf8();
}

QString csvNumber(double value, int precision) {
    if (!std::isfinite(value))
        return {};
    // QString::number is always the C locale; 10 digits keep every answer's
    // five exactly and never switch to exponent form for source values.
    return QString::number(value, 'g', precision);
}

QString csvTimestamp(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray csvRow(const MeasurementSample& sample, const QDateTime& start, int phases) {
    QString line = csvTimestamp(sample.time) + ',' + elapsedSeconds(start, sample.time);
    for (int p = 1; p <= phases; ++p)
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            line += ',' + csvNumber(sample.values[q][p - 1]);
    // A cycle without a fitting answer for them leaves them empty too.
    line += ',';
    if (sample.outputOn)
        line += *sample.outputOn ? QLatin1Char('1') : QLatin1Char('0');
    line += ',';
    if (sample.status)
        line += QString::number(*sample.status);
    line += QStringLiteral(",\n");
    return line.toUtf8();
}

QByteArray csvEventRow(const QDateTime& time, const QDateTime& start, int phases,
                       const QString& event) {
    // The value cells, output and status stay empty.
    const QString empty(phases * QUANTITY_COUNT + 2, QLatin1Char(','));
    return (csvTimestamp(time) + QLatin1Char(',') + elapsedSeconds(start, time) + empty +
            QLatin1Char(',') + csvField(event) + QLatin1Char('\n'))
        .toUtf8();
}

CsvRecorder::~CsvRecorder() {
    stop();
}

bool CsvRecorder::start(const QString& path, int phases, const QDateTime& start, bool overwrite) {
    if (!overwrite && QFileInfo(path).exists()) {
        error_ = QStringLiteral("Cannot write file \"%1\": it exists already").arg(path);
        return false;
    }
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: every row goes to the system at once, and a failed write
    // leaves nothing behind in a buffer to be written later on close.
    try {
        openForWriting(*file, QIODevice::Unbuffered);
    } catch (const FileError& e) {
        error_ = QString::fromLocal8Bit(e.what());
        return false;
    }
    return this->start(std::move(file), path, phases, start);
}

bool CsvRecorder::start(std::unique_ptr<QIODevice> device, const QString& name, int phases,
                        const QDateTime& start) {
    stop();
    device_ = std::move(device);
    name_ = name;
    error_.clear();
    start_ = start;
    lastRowTime_ = QDateTime();
    phases_ = phases;
    rows_ = 0;
    events_ = 0;
    bytes_ = 0;
    return write(csvHeader(phases));
}

bool CsvRecorder::append(const MeasurementSample& sample) {
    if (!device_)
        return false;
    if (intervalMs_ > 0 && lastRowTime_.isValid() &&
        lastRowTime_.msecsTo(sample.time) < intervalMs_)
        return true;
    if (!write(csvRow(sample, start_, phases_)))
        return false;
    lastRowTime_ = sample.time;
    ++rows_;
    return true;
}

bool CsvRecorder::appendEvent(const QDateTime& time, const QString& event) {
    if (!device_)
        return false;
    if (!write(csvEventRow(time, start_, phases_, event)))
        return false;
    ++events_;
    return true;
}

void CsvRecorder::stop() {
    if (device_)
        device_->close();
    device_.reset();
}

bool CsvRecorder::write(const QByteArray& bytes) {
    auto* file = qobject_cast<QFileDevice*>(device_.get());
    bool ok = false;
    QString why;
    if (file && file->handle() >= 0) {
        // Straight to the descriptor: errno then names the reason ("No space
        // left on device"), which QFile's own error text may not.
        ok = writeAll(file->handle(), bytes);
        if (!ok)
            why = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        ok = device_->write(bytes) == bytes.size();
        if (!ok)
            why = device_->errorString();
    }
    if (!ok) {
        error_ = QStringLiteral("Recording to \"%1\" stopped: %2").arg(name_, why);
        // Cut a row written in part, so the file ends with a whole row.
        if (file)
            file->resize(bytes_);
        stop();
        return false;
    }
    bytes_ += bytes.size();
    return true;
}
