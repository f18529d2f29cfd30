/*
 * Converts connection settings to and from a fixed-layout binary record. Loading decodes the last
 * complete record, corrects its port number and copies it into the editable fields; saving copies
 * those fields back and writes one record. The raw record stays inside the settings between the
 * two, so its padding bytes survive a load and save.
 */
#include "settings.h"

#include "atomicfile.h"
#include "conversions.h"
#include "cp1252.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Byte order is fixed as little-endian whatever the host, and the offset must leave four bytes of
// room.
void putInt32(QByteArray& out, int offset, std::int32_t value) {
    qToLittleEndian<std::int32_t>(value, out.data() + offset);
}

std::int32_t getInt32(const char* bytes, int offset) {
    return qFromLittleEndian<std::int32_t>(bytes + offset);
}

} // namespace

QByteArray encodeSettingsRecord(const SettingsRecord& record) {
    QByteArray out(SETTINGS_RECORD_SIZE, '\0');
    putInt32(out, 0, record.portNumber);
    putInt32(out, 4, record.baud);
    putInt32(out, 8, record.ioType);
    putInt32(out, 12, record.gpibAddress);
    // The name field starts with its length byte at 16 and its text at 17; with 20 text bytes it
    // ends at 36, so the padding starts at 37. The decoder uses the same offsets, and the two must
    // change together.
    std::memcpy(out.data() + 16, record.gpibName.data(), record.gpibName.size());
    std::memcpy(out.data() + 37, record.padding.data(), record.padding.size());
    return out;
}

// No length is passed or checked: the caller must supply a full record.
SettingsRecord decodeSettingsRecord(const char* bytes) {
    SettingsRecord r;
    r.portNumber = getInt32(bytes, 0);
    r.baud = getInt32(bytes, 4);
    r.ioType = getInt32(bytes, 8);
    r.gpibAddress = getInt32(bytes, 12);
    std::memcpy(r.gpibName.data(), bytes + 16, r.gpibName.size());
    std::memcpy(r.padding.data(), bytes + 37, r.padding.size());
    return r;
}

QString settingsRecordName(const SettingsRecord& record) {
    // A corrupt length byte must not read past the 20 name bytes.
    const int len = std::min<int>(record.gpibName[0], GPIB_NAME_MAX);
    return fromCp1252(QByteArray(reinterpret_cast<const char*>(record.gpibName.data()) + 1, len));
}

// Bytes beyond the new name keep their old content. Writing "AB" over "METER" sets the length to 2
// and leaves "TER" behind, which reading by length ignores.
void setSettingsRecordName(SettingsRecord& record, const QString& name) {
    const QByteArray bytes = toCp1252(name.left(GPIB_NAME_MAX));
    record.gpibName[0] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(record.gpibName.data() + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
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
    // Replaced only after the message is built, which quotes the rejected number.
    port = PORT_NUMBER_DEFAULT;
    return message;
}

QString loadSettingsFile(const QString& file, ConnectionSettings& settings) {
    QFile f(file);
    // A missing file is no error: the settings stay as they were and there is no note.
    if (!f.exists())
        return {};
    openForReading(f);
    const QByteArray bytes = f.readAll();
    // readAll cannot report a failure itself, so this check comes before the bytes are decoded.
    checkReadError(f);
    return loadSettingsRecords(bytes, settings);
}

QString loadSettingsRecords(const QByteArray& data, ConnectionSettings& settings) {
    SettingsRecord& record = settings.record;
    // Whole-number division drops a partial record at the end. With two and a half records,
    // complete is 2 and the second one is read; with none, the record already in settings is used.
    const qsizetype complete = data.size() / SETTINGS_RECORD_SIZE;
    if (complete > 0)
        record = decodeSettingsRecord(data.constData() + (complete - 1) * SETTINGS_RECORD_SIZE);
    // Comes before the copy, so that the port text gets the corrected number.
    const QString note = checkedPortNumber(record.portNumber);
    settings.port = QString::number(record.portNumber);
    settings.baud = record.baud;
    settings.ioType = record.ioType;
    settings.gpibAddress = record.gpibAddress;
    settings.gpibName = settingsRecordName(record);
    return note;
}

void fillSettingsRecord(ConnectionSettings& settings) {
    SettingsRecord& record = settings.record;
    record.portNumber = strToInt(settings.port);
    record.baud = settings.baud;
    record.ioType = settings.ioType;
    record.gpibAddress = settings.gpibAddress;
    setSettingsRecordName(record, settings.gpibName);
}

void saveSettingsFile(const QString& file, ConnectionSettings& settings) {
    // The encoder sees only the record, so edits to the fields would not reach the file without
    // this.
    fillSettingsRecord(settings);
    writeFileAtomically(file, encodeSettingsRecord(settings.record));
}
