#include "cp1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {
// Qt's table: the five bytes without a character read as the C1 control of
// the same value and are written back as that byte, as Windows does.
constexpr const char* windows1252 = "windows-1252";
} // namespace

// Every polled answer is decoded: a converter per call would load Qt's
// table each time. One per thread (the GPIB worker decodes too).
namespace {

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// Plain ASCII, the most text by far, is the same in Latin-1 and skips the
// converter.
QString fromCp1252(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    thread_local QStringDecoder decoder(windows1252, QStringConverter::Flag::Stateless);
    decoder.resetState();
    return decoder(bytes);
}

QByteArray toCp1252(const QString& text) {
    if (isAscii(text))
        return text.toLatin1();
    thread_local QStringEncoder encoder(windows1252, QStringConverter::Flag::Stateless);
    encoder.resetState();
    QByteArray bytes = encoder(text);
    if (!encoder.hasError())
        return bytes;
    // Qt writes SUB (0x1A) for a character without a byte; the files and the
    // source get '?', one per UTF-16 unit, as Windows writes them.
    QString units = text;
    for (QChar& c : units) {
        if (c.isSurrogate())
            c = QLatin1Char('?');
    }
    encoder.resetState();
    bytes = encoder(units); // now one byte per unit
    for (qsizetype i = 0; i < bytes.size() && i < units.size(); ++i) {
        if (bytes[i] == '\x1a' && units[i] != QChar(0x1A))
            bytes[i] = '?';
    }
    return bytes;
}
