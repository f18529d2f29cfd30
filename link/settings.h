// The connection settings record and its file TEZCON.cfg.
//
// The file is a plain run of 40-byte little-endian records without a header;
// the program writes exactly one and reads the last one.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

struct INITYP {
    std::int32_t PORTNR = 0;
    std::int32_t BAUD = 0;
    std::int32_t IOTYPE = 0;
    std::int32_t GPIBADDR = 0;
    // Counted string: GPIBNAME[0] is the length (0 to 20), then the bytes.
    std::array<std::uint8_t, 21> GPIBNAME{};
    // Not significant on reading; written back as they stand.
    std::array<std::uint8_t, 3> PADDING{};
};

constexpr int INITYP_SIZE = 40;
constexpr int GPIBNAME_MAX = 20;

// The port numbers the program knows, and the one a bad record falls back to.
constexpr std::int32_t PORT_NUMBER_MIN = 1;
constexpr std::int32_t PORT_NUMBER_MAX = 256;
constexpr std::int32_t PORT_NUMBER_DEFAULT = 2;

// The record buffer of the settings file.
extern INITYP INIT;

QByteArray encodeInitRecord(const INITYP& record);
// Bytes holds at least INITYP_SIZE bytes.
INITYP decodeInitRecord(const char* bytes);
// The text of the counted name (a length above 20 is read as 20).
QString initRecordName(const INITYP& record);
void setInitRecordName(INITYP& record, const QString& name);

// Leaves Port as it is and returns an empty text when it lies in
// PORT_NUMBER_MIN to PORT_NUMBER_MAX; otherwise sets it to
// PORT_NUMBER_DEFAULT and returns the message for the terminal log.
QString checkedPortNumber(std::int32_t& port);

// Loads the last complete record of the file into INIT and from there into
// the channel globals. A trailing partial record is ignored. Without the
// file nothing changes; a file without a complete record hands over the
// buffer as it stands. A port number outside the known range becomes the
// default port: the returned text says so (empty when the record was fine).
QString INI_LOAD(const QString& FILENAME);
// The same for the file's bytes.
QString loadInitRecords(const QByteArray& data);
// Fills INIT from the channel globals; raises std::runtime_error when
// PORT_STR is no integer.
void fillInitRecord();
// Writes INIT, filled from the channel globals, as the file's only record.
// Raises std::runtime_error before touching the file when PORT_STR is no
// integer, and EFileError when the file cannot be written. The file is
// replaced atomically, so a failed save leaves the previous one.
void INI_SAVE(const QString& FILENAME);

// INIT back to its state at program start (for tests).
void resetSettingsGlobals();
