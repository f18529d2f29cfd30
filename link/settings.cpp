#include "settings.h"

#include "channel.h"
#include "conversions.h"
#include "cp1252.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <stdexcept>

INITYP INIT;

namespace {

void PutInt32(QByteArray& Out, int Offset, std::int32_t Value) {
    const auto U = static_cast<std::uint32_t>(Value);
    for (int I = 0; I < 4; ++I)
        Out[Offset + I] = static_cast<char>((U >> (8 * I)) & 0xFFu);
}

std::int32_t GetInt32(const char* Bytes, int Offset) {
    std::uint32_t U = 0;
    for (int I = 3; I >= 0; --I)
        U = (U << 8) | static_cast<std::uint8_t>(Bytes[Offset + I]);
    return static_cast<std::int32_t>(U);
}

} // namespace

QByteArray EncodeInitRecord(const INITYP& Record) {
    QByteArray Out(INITYP_SIZE, '\0');
    PutInt32(Out, 0, Record.PORTNR);
    PutInt32(Out, 4, Record.BAUD);
    PutInt32(Out, 8, Record.IOTYPE);
    PutInt32(Out, 12, Record.GPIBADDR);
    std::memcpy(Out.data() + 16, Record.GPIBNAME.data(), Record.GPIBNAME.size());
    std::memcpy(Out.data() + 37, Record.PADDING.data(), Record.PADDING.size());
    return Out;
}

INITYP DecodeInitRecord(const char* Bytes) {
    INITYP R;
    R.PORTNR = GetInt32(Bytes, 0);
    R.BAUD = GetInt32(Bytes, 4);
    R.IOTYPE = GetInt32(Bytes, 8);
    R.GPIBADDR = GetInt32(Bytes, 12);
    std::memcpy(R.GPIBNAME.data(), Bytes + 16, R.GPIBNAME.size());
    std::memcpy(R.PADDING.data(), Bytes + 37, R.PADDING.size());
    return R;
}

QString InitRecordName(const INITYP& Record) {
    // A corrupt length byte must not read past the 20 name bytes.
    const int Len = std::min<int>(Record.GPIBNAME[0], GPIBNAME_MAX);
    return FromCp1252(QByteArray(reinterpret_cast<const char*>(Record.GPIBNAME.data()) + 1, Len));
}

void SetInitRecordName(INITYP& Record, const QString& Name) {
    const QByteArray Bytes = ToCp1252(Name.left(GPIBNAME_MAX));
    Record.GPIBNAME[0] = static_cast<std::uint8_t>(Bytes.size());
    std::memcpy(Record.GPIBNAME.data() + 1, Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

void INI_LOAD(const QString& FILENAME) {
    QFile File(FILENAME);
    if (!File.exists())
        return;
    if (!File.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            ("Cannot open " + FILENAME + ": " + File.errorString()).toStdString());
    const QByteArray Data = File.readAll();
    const qsizetype Complete = Data.size() / INITYP_SIZE;
    if (Complete > 0)
        INIT = DecodeInitRecord(Data.constData() + (Complete - 1) * INITYP_SIZE);
    PORT_STR = QString::number(INIT.PORTNR);
    PORT_BAUD = INIT.BAUD;
    IO_TYPE = INIT.IOTYPE;
    GPIB_ADDR = INIT.GPIBADDR;
    GPIB_NAME = InitRecordName(INIT);
}

void INI_SAVE(const QString& FILENAME) {
    INIT.PORTNR = StrToInt(PORT_STR);
    INIT.BAUD = PORT_BAUD;
    INIT.IOTYPE = IO_TYPE;
    INIT.GPIBADDR = GPIB_ADDR;
    SetInitRecordName(INIT, GPIB_NAME);

    QSaveFile File(FILENAME);
    const QByteArray Bytes = EncodeInitRecord(INIT);
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
        throw std::runtime_error(
            ("Cannot write " + FILENAME + ": " + File.errorString()).toStdString());
}

void ResetSettingsGlobals() {
    INIT = INITYP{};
}
