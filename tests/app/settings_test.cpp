// The settings file TEZCON.cfg: record layout, last record wins, partial
// tails, the 20-character name, atomic save.
#include "portnames.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

// The tests build 40-byte records with this helper, put them in TEZCON.cfg and check what
// loadSettingsFile makes of them, or what saveSettingsFile leaves on disk. The fixture makes a
// fresh temporary directory the current one, so the bare file name never reaches a real settings
// file. Its settings object is the state that load fills and save reads, and one test may load,
// change a field and save again. The string a load returns is a note for the operator, empty when
// the stored port was usable.
QByteArray record(std::int32_t port, std::int32_t baud, std::int32_t ioType, std::int32_t addr,
                  const QString& name) {
    SettingsRecord r;
    r.portNumber = port;
    r.baud = baud;
    r.ioType = ioType;
    r.gpibAddress = addr;
    setSettingsRecordName(r, name);
    return encodeSettingsRecord(r);
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    // Runs before the dir member is destroyed, so the process has left the temporary directory by
    // the time it is removed.
    void TearDown() override { QDir::setCurrent(previous); }

    // WriteOnly truncates, so each call replaces the whole file. The bytes are on disk at return
    // because f closes when it goes out of scope.
    void write(const QByteArray& bytes) {
        QFile f("TEZCON.cfg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read() {
        QFile f("TEZCON.cfg");
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir dir;
    QString previous;
    ConnectionSettings settings;
};

TEST_F(SettingsFile, RecordLayoutIsLittleEndianWithCountedName) {
    const QByteArray b = record(0x01020304, 19200, 2, 5, "Dev");
    // Four 4-byte integers make 16 bytes, the name's length byte is at 16, its 20 characters at 17
    // to 36, and padding fills 37 to 39.
    ASSERT_EQ(b.size(), 40);
    EXPECT_EQ(b.left(4), QByteArray("\x04\x03\x02\x01", 4));
    // 19200 is 0x4B00, so the low byte 00 comes first. The explicit length is needed: without it
    // the literal would end at that zero.
    EXPECT_EQ(b.mid(4, 4), QByteArray("\x00\x4B\x00\x00", 4));
    EXPECT_EQ(b.mid(8, 4), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_EQ(b.mid(12, 4), QByteArray("\x05\x00\x00\x00", 4));
    // The literal is split because D and e are hex digits and would otherwise be taken into the
    // \x03 escape.
    EXPECT_EQ(b.mid(16, 4), QByteArray("\x03"
                                       "Dev",
                                       4));
}

TEST_F(SettingsFile, MissingFileKeepsDefaults) {
    loadSettingsFile("TEZCON.cfg", settings);
    EXPECT_EQ(settings.port, "2");
    EXPECT_EQ(settings.ioType, 0);
    EXPECT_EQ(settings.gpibName, "Device 1");
}

// Unlike a missing file, which leaves the defaults alone, an empty one overwrites them: the name
// becomes blank instead of "Device 1", and the port falls back to 2 with a note.
TEST_F(SettingsFile, EmptyFileGivesTheUnfilledBufferWithTheDefaultPort) {
    write({});
    EXPECT_FALSE(loadSettingsFile("TEZCON.cfg", settings).isEmpty());
    EXPECT_EQ(settings.port, "2");
    EXPECT_EQ(settings.ioType, 0);
    EXPECT_EQ(settings.gpibAddress, 0);
    EXPECT_EQ(settings.gpibName, "");
}

TEST_F(SettingsFile, LastCompleteRecordWinsAndPartialTailIsIgnored) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray first = record(4, 9600, 1, 7, "Meter");
    const QByteArray second = record(6, 19200, 2, 9, "Source");
    // The third case is 40 + 40 + 23 = 103 bytes: two whole records and a tail too short to count,
    // so the second record must win.
    const Case cases[] = {
        {"one", second},
        {"two", first + second},
        {"two and a partial third", first + second + record(8, 1, 0, 1, "X").left(23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        loadSettingsFile("TEZCON.cfg", settings);
        EXPECT_EQ(settings.port, "6");
        EXPECT_EQ(settings.baud, 19200);
        EXPECT_EQ(settings.ioType, 2);
        EXPECT_EQ(settings.gpibAddress, 9);
        EXPECT_EQ(settings.gpibName, "Source");
    }
}

TEST_F(SettingsFile, SaveWritesOneRecordCarryingBaudAndPadding) {
    QByteArray loaded = record(4, 9600, 1, 7, "Meter") + record(6, 4800, 0, 3, "Src");
    // Byte 37 of the second record is its first padding byte. Finding it again in the saved record
    // shows that load and save carry bytes no field covers.
    loaded[40 + 37] = 'p';
    write(loaded);
    loadSettingsFile("TEZCON.cfg", settings);
    settings.port = "5";
    saveSettingsFile("TEZCON.cfg", settings);
    const QByteArray saved = read();
    ASSERT_EQ(saved.size(), 40);
    const SettingsRecord r = decodeSettingsRecord(saved.constData());
    EXPECT_EQ(r.portNumber, 5);
    EXPECT_EQ(r.baud, 4800);
    EXPECT_EQ(settingsRecordName(r), "Src");
    EXPECT_EQ(saved[37], 'p');
    // Hidden files are listed too, so a temporary file left behind by the save would fail this.
    EXPECT_TRUE(QDir().entryList(QDir::Files | QDir::Hidden) == QStringList{"TEZCON.cfg"});
}

TEST_F(SettingsFile, LongGpibNameIsSavedAsItsFirstTwentyCharacters) {
    // 25 letters, A to Y; the twentieth is T. The load writes into the same object, so the short
    // name can only come from the file.
    settings.gpibName = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    saveSettingsFile("TEZCON.cfg", settings);
    loadSettingsFile("TEZCON.cfg", settings);
    EXPECT_EQ(settings.gpibName, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(SettingsFile, NonIntegerPortEndsTheSaveBeforeTheFileIsTouched) {
    const QByteArray before = record(4, 0, 0, 0, "Keep");
    write(before);
    // The record stores the port as an integer, so "COM4" cannot be converted. The throw has to
    // come before the file is opened for writing, or the old record would be lost.
    settings.port = "COM4";
    EXPECT_THROW(saveSettingsFile("TEZCON.cfg", settings), std::runtime_error);
    EXPECT_EQ(read(), before);
}

TEST_F(SettingsFile, PortNumbersOutsideOneTo256BecomeCom2WithAMessage) {
    const struct {
        std::int32_t stored;
        const char* loaded;
        bool message;
    } cases[] = {
        {1, "1", false},
        {2, "2", false},
        {256, "256", false},
        {0, "2", true},
        {-1, "2", true},
        {257, "2", true},
        {std::numeric_limits<std::int32_t>::min(), "2", true},
        {std::numeric_limits<std::int32_t>::max(), "2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        write(record(c.stored, 19200, 0, 1, "Dev"));
        const QString note = loadSettingsFile("TEZCON.cfg", settings);
        EXPECT_EQ(settings.port, c.loaded);
        EXPECT_EQ(note.isEmpty(), !c.message);
        if (c.message) {
            // The note quotes the stored number, not the 2 that replaces it.
            EXPECT_EQ(note, QStringLiteral("Port number %1 in the settings file is outside 1 to "
                                           "256: using COM2")
                                .arg(c.stored));
        }
        // The device path of any port number is built without overflow.
        EXPECT_FALSE(tezPortDevicePath(c.stored).isEmpty());
    }
}

TEST_F(SettingsFile, CorruptNameLengthReadsAtMostTwentyBytes) {
    QByteArray b = record(2, 0, 0, 0, "");
    // The length byte claims 255 characters where the field has room for 20. The loop also fills
    // the padding with n, so a read that ran on into bytes 37 to 39 would give a longer name.
    b[16] = char(0xFF);
    for (int i = 17; i < 40; ++i)
        b[i] = 'n';
    write(b);
    loadSettingsFile("TEZCON.cfg", settings);
    EXPECT_EQ(settings.gpibName, QString(20, 'n'));
}

} // namespace
