// The station file: defaults without one, limits and safe-state lines read
// as written (commands keep their commas), a file that cannot be used
// refused with its reason (fail closed), and a save reads back the same.
#include "stationsettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks loadStationSettings and saveStationSettings against real files, each in a temporary
// directory of its own. writeIni puts raw bytes into station.ini, its QFile closing on return so
// that the loader sees the whole text. Every load is judged by what it returns and by the error
// string it fills: a good or absent file leaves the error empty, while a refused one gives a
// reason, a fault and the defaults. The last test goes the other way, saving a filled struct and
// loading it again.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("station.ini");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(StationSettings, NoFileMeansNoLimitsAndTheDefaultSafeState) {
    QTemporaryDir dir;
    QString error;
    const StationSettings s = loadStationSettings(dir.filePath("none.ini"), &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(s.limits.any());
    EXPECT_EQ(s.safeStateLines, QStringList{"OUTP,0"});
    EXPECT_TRUE(s.guard);
    EXPECT_FALSE(s.safeStateOnStop);
    // An empty file name tells "no station file" apart from a refused one, which keeps its path.
    EXPECT_TRUE(s.file.isEmpty());
}

TEST(StationSettings, ReadsLimitsLinesAndSwitchesAsWritten) {
    QTemporaryDir dir;
    // Each section is covered by at least one key, and some limits are left out on purpose so that
    // the unset case is checked in the same load.
    const QString path =
        writeIni(dir, "[Limits]\nMaxVoltageAC=250\nMaxCurrent=4.5\n"
                      "MinFrequency=45\n"
                      "[SafeState]\nLine1=OUTP,0\nLine2=SOUR:VOLTAC,0\nGuard=false\n"
                      "OnStop=true\n[Station]\nName=Bench 3\n"
                      "[Remote]\nListen=127.0.0.1:5025\n");
    QString error;
    const StationSettings s = loadStationSettings(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(s.limits.maxVoltageAC, 250.0);
    EXPECT_EQ(s.limits.maxCurrent, 4.5);
    EXPECT_EQ(s.limits.minFrequency, 45.0);
    // MaxVoltageDC is not in the file, so it has to read as not set, not as a limit of its own.
    EXPECT_FALSE(s.limits.maxVoltageDC);
    // An INI reader such as QSettings takes a bare comma as a list separator; here "OUTP,0" must
    // stay one string, and Line1 must come before Line2.
    EXPECT_EQ(s.safeStateLines, (QStringList{"OUTP,0", "SOUR:VOLTAC,0"}));
    EXPECT_FALSE(s.guard);
    EXPECT_TRUE(s.safeStateOnStop);
    EXPECT_EQ(stationDisplayName(s), "Bench 3");
    EXPECT_EQ(s.remoteListen, "127.0.0.1:5025");
    EXPECT_EQ(s.file, path);
}

TEST(StationSettings, AFileThatCannotBeUsedIsRefusedWithItsReason) {
    // A fixed pattern instead of random bytes, so a failure can be repeated. 7919 is odd, so 256
    // steps in a row give every byte value once, starting 13, 252, 235; 2048 bytes hold each value
    // eight times, NUL included.
    QByteArray noise(2048, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 256);
    // Each case pairs a file's text with a fragment its error must contain. Several differ from a
    // good file in one spot: "5A" begins with a number but is not one, 60 is above a maximum of
    // 50, and 300 is above the file's own limit of 250. The bytes c2 b0 are the UTF-8 form of the
    // degree sign, hence U+00b0 in the message.
    const struct {
        QByteArray text;
        const char* named;
    } cases[] = {
        {"[Limits]\nMaxCurrent=lots\n", "MaxCurrent"},
        {"[Limits]\nMaxVoltageAC=250\nMaxCurrent=5A\n", "MaxCurrent is not a number: '5A'"},
        {"[Limits]\nMaxPower=inf\n", "MaxPower"},
        {"[Limits]\nMinFrequency=60\nMaxFrequency=50\n", "MinFrequency 60 is above"},
        {"[SafeState]\nGuard=maybe\n", "Guard"},
        // A misspelt limit would be no limit.
        {"[Limits]\nMaxVoltagAC=250\n", "unknown key MaxVoltagAC in [Limits]"},
        {"[Limit]\nMaxVoltageAC=250\n", "unknown section [Limit]"},
        {"[Remote]\nListen=5025\nPort=5026\n", "unknown key Port in [Remote]"},
        {"MaxVoltageAC=250\n", "outside any section"},
        {noise, "not"},
        {"[Limits]\nMaxVoltageAC=250\n\x01\n", "control byte"},
        // The safe state: there, sendable as it reads, only switching off
        // or lowering.
        {"[SafeState]\nLine1=\n", "the safe state is empty"},
        {"[SafeState]\nLine1=OUTP,0\nLine2=OUTP,1\n", "safe-state line 2 'OUTP,1'"},
        {"[Limits]\nMaxVoltageAC=250\n[SafeState]\nLine1=SOUR:VOLTAC,300\n",
         "safe-state line 1 'SOUR:VOLTAC,300'"},
        {"[SafeState]\nLine1=SOUR:VOLTAC,10\n", "only switch off or lower"},
        {"[SafeState]\nLine1=\"OUTP,0;OUTP,1\"\n", "one command per line"},
        {"[SafeState]\nLine1=SOUR:PHAS,120\xc2\xb0\n", "U+00b0"},
        {"[SafeState]\nLine1=*RST\n", "only switch off or lower"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QString error;
        const QString path = writeIni(dir, c.text);
        const StationSettings s = loadStationSettings(path, &error);
        // The message has to begin with the path, so whoever reads it knows which file to mend,
        // and then name the offending key, line or character.
        EXPECT_TRUE(error.startsWith(path + ": ") && error.contains(c.named))
            << c.text.left(60).toStdString() << " -> " << error.toStdString();
        // The fault travels inside the settings as well, so code that only holds the struct can
        // still tell that the file was refused.
        EXPECT_FALSE(s.fault.isEmpty());
        EXPECT_EQ(s.file, path);
        // Nothing is taken over in part: in the MaxCurrent=5A case the valid MaxVoltageAC=250
        // stands before the bad line and must still not survive.
        EXPECT_FALSE(s.limits.any());
        EXPECT_EQ(s.safeStateLines, QStringList{"OUTP,0"}) << "the default safe state stays";
    }
}

// The owner rule of TEZCON.cfg: a file others can change, or someone else's
// (a link included), could lift the limits.
TEST(StationSettings, AFileSomeoneElseCouldHaveWrittenIsRefused) {
    QTemporaryDir dir;
    const QString path = writeIni(dir, "[Limits]\nMaxVoltageAC=250\n");
    const QByteArray name = QFile::encodeName(path);
    // The mode is set outright because the one a new file gets depends on the umask.
    ASSERT_EQ(::chmod(name.constData(), 0666), 0);
    QString error;
    EXPECT_FALSE(loadStationSettings(path, &error).fault.isEmpty());
    EXPECT_TRUE(error.contains("everyone may change it")) << error.toStdString();
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    // The same bytes load once the mode is 0644, which shows that the permission alone caused the
    // refusal. The error string still holds the earlier reason here, so the loader must also clear
    // it on success.
    EXPECT_EQ(loadStationSettings(path, &error).limits.maxVoltageAC, 250.0);
    EXPECT_TRUE(error.isEmpty());
    // Files of someone else: only root can make them here.
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    EXPECT_FALSE(loadStationSettings(path, &error).fault.isEmpty());
    EXPECT_TRUE(error.contains("belongs to someone else")) << error.toStdString();
    // The file goes back to root first, so that in the link checks below only the owner of the
    // link can make the difference.
    ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
    const QString link = dir.filePath("link.ini");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_TRUE(loadStationSettings(link, &error).fault.isEmpty());
    // lchown changes the link itself, where chown would follow it to the file. The target stays
    // root's and was accepted through this link a moment ago.
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    EXPECT_FALSE(loadStationSettings(link, &error).fault.isEmpty());
}

TEST(StationSettings, ASaveReadsBackTheSame) {
    QTemporaryDir dir;
    StationSettings s;
    s.limits.maxVoltageDC = 320.5;
    s.limits.maxPower = 3000;
    s.safeStateLines = {"OUTP,0", "SOUR:VOLTDC,0"};
    s.safeStateOnStop = true;
    // Name and address carry characters with a meaning in INI files, a comma and square brackets,
    // so the save has to write them in a form the loader takes back unchanged.
    s.name = "Line, 2";
    s.remoteListen = "[::1]:5025";
    const QString path = dir.filePath("station.ini");
    saveStationSettings(path, s);
    QString error;
    const StationSettings back = loadStationSettings(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(back.limits.maxVoltageDC, 320.5);
    EXPECT_EQ(back.limits.maxPower, 3000.0);
    // A limit that was never set must come back unset; written out as 0 it would turn into a real
    // limit.
    EXPECT_FALSE(back.limits.maxCurrent);
    EXPECT_EQ(back.safeStateLines, s.safeStateLines);
    EXPECT_TRUE(back.safeStateOnStop);
    EXPECT_EQ(back.name, "Line, 2");
    EXPECT_EQ(back.remoteListen, "[::1]:5025");
}

} // namespace
