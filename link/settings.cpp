#include "settings.h"

#include "atomicfile.h"
#include "channel.h"
#include "conversions.h"
#include "cp1252.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

INITYP INIT;

namespace {

void putInt32(QByteArray& out, int offset, std::int32_t value) {
    qToLittleEndian<std::int32_t>(value, out.data() + offset);
}

std::int32_t getInt32(const char* bytes, int offset) {
    return qFromLittleEndian<std::int32_t>(bytes + offset);
}

} // namespace

QByteArray encodeInitRecord(const INITYP& record) {
    QByteArray out(INITYP_SIZE, '\0');
    putInt32(out, 0, record.PORTNR);
    putInt32(out, 4, record.BAUD);
    putInt32(out, 8, record.IOTYPE);
    putInt32(out, 12, record.GPIBADDR);
    std::memcpy(out.data() + 16, record.GPIBNAME.data(), record.GPIBNAME.size());
    std::memcpy(out.data() + 37, record.PADDING.data(), record.PADDING.size());
    return out;
}

INITYP decodeInitRecord(const char* bytes) {
    INITYP r;
    r.PORTNR = getInt32(bytes, 0);
    r.BAUD = getInt32(bytes, 4);
    r.IOTYPE = getInt32(bytes, 8);
    r.GPIBADDR = getInt32(bytes, 12);
    std::memcpy(r.GPIBNAME.data(), bytes + 16, r.GPIBNAME.size());
    std::memcpy(r.PADDING.data(), bytes + 37, r.PADDING.size());
    return r;
}

QString initRecordName(const INITYP& record) {
    // A corrupt length byte must not read past the 20 name bytes.
    const int len = std::min<int>(record.GPIBNAME[0], GPIBNAME_MAX);
    return fromCp1252(QByteArray(reinterpret_cast<const char*>(record.GPIBNAME.data()) + 1, len));
}

void setInitRecordName(INITYP& record, const QString& name) {
    const QByteArray bytes = toCp1252(name.left(GPIBNAME_MAX));
    record.GPIBNAME[0] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(record.GPIBNAME.data() + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString checkedPortNumber(std::int32_t& port) {
    if (port >= PORT_NUMBER_MIN && port <= PORT_NUMBER_MAX)
        return {};
    const QString message = QStringLiteral("Port number %1 in the settings file is outside %2 to "
                                           "%3: using COM%4")
                                .arg(port)
                                .arg(PORT_NUMBER_MIN)
                                .arg(PORT_NUMBER_MAX)
                                .arg(PORT_NUMBER_DEFAULT);
    port = PORT_NUMBER_DEFAULT;
    return message;
}

QString INI_LOAD(const QString& FILENAME) {
    QFile file(FILENAME);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            ("Cannot open " + FILENAME + ": " + file.errorString()).toStdString());
    return loadInitRecords(file.readAll());
}

QString loadInitRecords(const QByteArray& data) {
    const qsizetype complete = data.size() / INITYP_SIZE;
    if (complete > 0)
        INIT = decodeInitRecord(data.constData() + (complete - 1) * INITYP_SIZE);
    const QString note = checkedPortNumber(INIT.PORTNR);
    PORT_STR = QString::number(INIT.PORTNR);
    PORT_BAUD = INIT.BAUD;
    IO_TYPE = INIT.IOTYPE;
    GPIB_ADDR = INIT.GPIBADDR;
    GPIB_NAME = initRecordName(INIT);
    return note;
}

void fillInitRecord() {
    INIT.PORTNR = strToInt(PORT_STR);
    INIT.BAUD = PORT_BAUD;
    INIT.IOTYPE = IO_TYPE;
    INIT.GPIBADDR = GPIB_ADDR;
    setInitRecordName(INIT, GPIB_NAME);
}

void INI_SAVE(const QString& FILENAME) {
    fillInitRecord();

    writeFileAtomically(FILENAME, encodeInitRecord(INIT));
}

void resetSettingsGlobals() {
    INIT = INITYP{};
}
