#include "cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsAll256Bytes) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = fromCp1252(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1252(text), all);
    // The five bytes without a character read as the C1 control of their value.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text[b].unicode(), b) << b;
}

TEST(Cp1252, MapsTheWindowsOnlyCharactersAndTheDegreeSign) {
    EXPECT_EQ(fromCp1252(QByteArray("\x80\xB0", 2)), QString::fromUtf8("€°"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("5°")), QByteArray("5\xB0"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("ø")), QByteArray("\xF8"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("Ω")), QByteArray("?"));
    // Among other text, and one per UTF-16 unit for characters beyond them.
    EXPECT_EQ(toCp1252(QString::fromUtf8("a€Ωb😀\x1a")), QByteArray("a\x80?b??\x1a"));
}
