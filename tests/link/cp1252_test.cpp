#include "cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsEveryByteWithACharacter) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
}

TEST(Cp1252, MapsTheWindowsOnlyCharactersAndTheDegreeSign) {
    EXPECT_EQ(fromCp1252(QByteArray("\x80\xB0", 2)), QString::fromUtf8("€°"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("5°")), QByteArray("5\xB0"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("ø")), QByteArray("\xF8"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("Ω")), QByteArray("?"));
}
