// The settings file TEZCON.cfg: record layout, last record wins, partial
// tails, the 20-character name, atomic save.
#include "channel.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray Record(std::int32_t Port, std::int32_t Baud, std::int32_t IoType, std::int32_t Addr,
                  const QString& Name) {
    INITYP R;
    R.PORTNR = Port;
    R.BAUD = Baud;
    R.IOTYPE = IoType;
    R.GPIBADDR = Addr;
    SetInitRecordName(R, Name);
    return EncodeInitRecord(R);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Previous = QDir::currentPath();
        QDir::setCurrent(Dir.path());
        ResetChannelGlobals();
        ResetSettingsGlobals();
    }
    void TearDown() override { QDir::setCurrent(Previous); }

    void Write(const QByteArray& Bytes) {
        QFile F("TEZCON.cfg");
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    QByteArray Read() {
        QFile F("TEZCON.cfg");
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }

    QTemporaryDir Dir;
    QString Previous;
};

TEST_F(SettingsFile, RecordLayoutIsLittleEndianWithCountedName) {
    const QByteArray B = Record(0x01020304, 19200, 2, 5, "Dev");
    ASSERT_EQ(B.size(), 40);
    EXPECT_EQ(B.left(4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(B.mid(4, 4), QByteArray("\x00\x4B\x00\x00", 4));
    EXPECT_EQ(B.mid(8, 4), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_EQ(B.mid(12, 4), QByteArray("\x05\x00\x00\x00", 4));
    EXPECT_EQ(B.mid(16, 4), QByteArray("\x03"
                                       "Dev",
                                       4));
}

TEST_F(SettingsFile, MissingFileKeepsDefaults) {
    INI_LOAD("TEZCON.cfg");
    EXPECT_EQ(PORT_STR, "2");
    EXPECT_EQ(IO_TYPE, 0);
    EXPECT_EQ(GPIB_NAME, "Device 1");
}

TEST_F(SettingsFile, EmptyFileGivesTheUnfilledBuffer) {
    Write({});
    INI_LOAD("TEZCON.cfg");
    EXPECT_EQ(PORT_STR, "0");
    EXPECT_EQ(IO_TYPE, 0);
    EXPECT_EQ(GPIB_ADDR, 0);
    EXPECT_EQ(GPIB_NAME, "");
}

TEST_F(SettingsFile, LastCompleteRecordWinsAndPartialTailIsIgnored) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    const QByteArray First = Record(4, 9600, 1, 7, "Meter");
    const QByteArray Second = Record(6, 19200, 2, 9, "Source");
    const Case Cases[] = {
        {"one", Second},
        {"two", First + Second},
        {"two and a partial third", First + Second + Record(8, 1, 0, 1, "X").left(23)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ResetChannelGlobals();
        ResetSettingsGlobals();
        Write(C.Bytes);
        INI_LOAD("TEZCON.cfg");
        EXPECT_EQ(PORT_STR, "6");
        EXPECT_EQ(PORT_BAUD, 19200);
        EXPECT_EQ(IO_TYPE, 2);
        EXPECT_EQ(GPIB_ADDR, 9);
        EXPECT_EQ(GPIB_NAME, "Source");
    }
}

TEST_F(SettingsFile, SaveWritesOneRecordCarryingBaudAndPadding) {
    QByteArray Loaded = Record(4, 9600, 1, 7, "Meter") + Record(6, 4800, 0, 3, "Src");
    Loaded[40 + 37] = 'p';
    Write(Loaded);
    INI_LOAD("TEZCON.cfg");
    PORT_STR = "5";
    INI_SAVE("TEZCON.cfg");
    const QByteArray Saved = Read();
    ASSERT_EQ(Saved.size(), 40);
    const INITYP R = DecodeInitRecord(Saved.constData());
    EXPECT_EQ(R.PORTNR, 5);
    EXPECT_EQ(R.BAUD, 4800);
    EXPECT_EQ(InitRecordName(R), "Src");
    EXPECT_EQ(Saved[37], 'p');
    EXPECT_TRUE(QDir().entryList(QDir::Files | QDir::Hidden) == QStringList{"TEZCON.cfg"});
}

TEST_F(SettingsFile, LongGpibNameIsSavedAsItsFirstTwentyCharacters) {
    GPIB_NAME = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    INI_SAVE("TEZCON.cfg");
    ResetChannelGlobals();
    INI_LOAD("TEZCON.cfg");
    EXPECT_EQ(GPIB_NAME, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(SettingsFile, NonIntegerPortEndsTheSaveBeforeTheFileIsTouched) {
    const QByteArray Before = Record(4, 0, 0, 0, "Keep");
    Write(Before);
    PORT_STR = "COM4";
    EXPECT_THROW(INI_SAVE("TEZCON.cfg"), std::runtime_error);
    EXPECT_EQ(Read(), Before);
}

TEST_F(SettingsFile, CorruptNameLengthReadsAtMostTwentyBytes) {
    QByteArray B = Record(2, 0, 0, 0, "");
    B[16] = char(0xFF);
    for (int I = 17; I < 40; ++I)
        B[I] = 'n';
    Write(B);
    INI_LOAD("TEZCON.cfg");
    EXPECT_EQ(GPIB_NAME, QString(20, 'n'));
}

} // namespace
