#include "csvrecorder.h"

#include "atomicfile.h"

#include <QFile>

#include <cmath>

QByteArray csvHeader(int phases) {
    QString line = QStringLiteral("time,elapsed_s");
    for (int p = 1; p <= phases; ++p)
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            line += ',' + quantityColumn(Quantity(q), p);
    line += QStringLiteral(",output,status\n");
    return line.toUtf8();
}

QString csvNumber(double value, int precision) {
    if (std::isnan(value))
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
    QString line = csvTimestamp(sample.time);
    line += ',' + QString::number(static_cast<double>(start.msecsTo(sample.time)) / 1000.0, 'f', 3);
    for (int p = 1; p <= phases; ++p)
        for (int q = 0; q < QUANTITY_COUNT; ++q)
            line += ',' + csvNumber(sample.values[q][p - 1]);
    line += sample.outputOn ? QStringLiteral(",1,") : QStringLiteral(",0,");
    line += QString::number(sample.status) + '\n';
    return line.toUtf8();
}

CsvRecorder::~CsvRecorder() {
    stop();
}

bool CsvRecorder::start(const QString& path, int phases, const QDateTime& start) {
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
    phases_ = phases;
    rows_ = 0;
    bytes_ = 0;
    return write(csvHeader(phases));
}

bool CsvRecorder::append(const MeasurementSample& sample) {
    if (!device_)
        return false;
    if (!write(csvRow(sample, start_, phases_)))
        return false;
    ++rows_;
    return true;
}

void CsvRecorder::stop() {
    if (device_)
        device_->close();
    device_.reset();
}

bool CsvRecorder::write(const QByteArray& bytes) {
    auto* file = qobject_cast<QFileDevice*>(device_.get());
    const bool ok = device_->write(bytes) == bytes.size() && (file == nullptr || file->flush());
    if (!ok) {
        error_ =
            QStringLiteral("Recording to \"%1\" stopped: %2").arg(name_, device_->errorString());
        // Cut a row written in part, so the file ends with a whole row.
        if (file)
            file->resize(bytes_);
        stop();
        return false;
    }
    bytes_ += bytes.size();
    return true;
}
