// The connection settings record and its file TEZCON.cfg.
//
// The file is a plain run of 40-byte little-endian records without a header;
// the program writes exactly one and reads the last one.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

struct SettingsRecord {
    std::int32_t portNumber = 0;
    std::int32_t baud = 0;
    std::int32_t ioType = 0;
    std::int32_t gpibAddress = 0;
    // Counted string: gpibName[0] is the length (0 to 20), then the bytes.
    std::array<std::uint8_t, 21> gpibName{};
    // Not significant on reading; written back as they stand.
    std::array<std::uint8_t, 3> padding{};
};

constexpr int SETTINGS_RECORD_SIZE = 40;
constexpr int GPIB_NAME_MAX = 20;

// The port numbers the program knows, and the one a bad record falls back to.
constexpr std::int32_t PORT_NUMBER_MIN = 1;
constexpr std::int32_t PORT_NUMBER_MAX = 256;
constexpr std::int32_t PORT_NUMBER_DEFAULT = 2;

// How the program reaches the source, as the settings file stores it, and
// the file's record buffer it is read from and written through.
struct ConnectionSettings {
    // IO_SERIAL, IO_GPIB_BY_NAME or IO_GPIB_BY_ADDRESS (gpibdevice.h).
    std::int32_t ioType = 0;
    // The COM number of the source's port, as text.
    QString port = QStringLiteral("2");
    std::int32_t baud = 0;
    std::int32_t gpibAddress = 0;
    // The name as the file holds it, and the one GPIB lookups use (taken
    // from it at start-up and by the I/O dialog).
    QString gpibName = QStringLiteral("Device 1");
    QString deviceName = QStringLiteral("Device 1");
    SettingsRecord record;
};

QByteArray encodeSettingsRecord(const SettingsRecord& record);
// Bytes holds at least SETTINGS_RECORD_SIZE bytes.
SettingsRecord decodeSettingsRecord(const char* bytes);
// The text of the counted name (a length above 20 is read as 20).
QString settingsRecordName(const SettingsRecord& record);
void setSettingsRecordName(SettingsRecord& record, const QString& name);

// Leaves Port as it is and returns an empty text when it lies in
// PORT_NUMBER_MIN to PORT_NUMBER_MAX; otherwise sets it to
// PORT_NUMBER_DEFAULT and returns the message for the terminal log.
QString checkedPortNumber(std::int32_t& port);

// Loads the last complete record of the file into the record buffer and
// from there into Settings. A trailing partial record is ignored. Without
// the file nothing changes; a file without a complete record hands over the
// buffer as it stands. A port number outside the known range becomes the
// default port: the returned text says so (empty when the record was fine).
QString loadSettingsFile(const QString& file, ConnectionSettings& settings);
// The same for the file's bytes.
QString loadSettingsRecords(const QByteArray& data, ConnectionSettings& settings);
// Fills the record buffer from Settings; raises std::runtime_error when the
// port is no integer.
void fillSettingsRecord(ConnectionSettings& settings);
// Writes the record buffer, filled from Settings, as the file's only record.
// Raises std::runtime_error before touching the file when the port is no
// integer, and FileError when the file cannot be written. The file is
// replaced atomically, so a failed save leaves the previous one.
void saveSettingsFile(const QString& file, ConnectionSettings& settings);
