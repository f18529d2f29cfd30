#include "cp1252.h"

#include <array>

namespace {
// 0x80..0x9F differ from Latin-1; 0 marks the five bytes that have no character
// (they read as the C1 control of the same value, as Windows does).
constexpr std::array<char16_t, 32> HighTable = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QString FromCp1252(const QByteArray& Bytes) {
    QString Text;
    Text.reserve(Bytes.size());
    for (char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        if (B >= 0x80 && B <= 0x9F && HighTable[B - 0x80] != 0)
            Text.append(QChar(HighTable[B - 0x80]));
        else
            Text.append(QChar(static_cast<char16_t>(B)));
    }
    return Text;
}

QByteArray ToCp1252(const QString& Text) {
    QByteArray Bytes;
    Bytes.reserve(Text.size());
    for (QChar C : Text) {
        const char16_t U = C.unicode();
        if (U < 0x80 || (U >= 0xA0 && U <= 0xFF)) {
            Bytes.append(static_cast<char>(U));
            continue;
        }
        char Out = '?';
        for (int I = 0; I < 32; ++I) {
            if (HighTable[I] == U || (HighTable[I] == 0 && U == 0x80 + I)) {
                Out = static_cast<char>(0x80 + I);
                break;
            }
        }
        Bytes.append(Out);
    }
    return Bytes;
}
