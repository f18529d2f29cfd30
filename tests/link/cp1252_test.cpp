#include "cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, RoundTripsEveryByteWithACharacter) {
    QByteArray All;
    for (int B = 0; B < 256; ++B)
        All.append(static_cast<char>(B));
    EXPECT_EQ(ToCp1252(FromCp1252(All)), All);
}

TEST(Cp1252, MapsTheWindowsOnlyCharactersAndTheDegreeSign) {
    EXPECT_EQ(FromCp1252(QByteArray("\x80\xB0", 2)), QString::fromUtf8("€°"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("5°")), QByteArray("5\xB0"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("ø")), QByteArray("\xF8"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Ω")), QByteArray("?"));
}
