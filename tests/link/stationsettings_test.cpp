// The station file: defaults without one, limits and safe-state lines read
// as written (commands keep their commas), a bad value refuses the file, and
// a save reads back the same.
#include "stationsettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(s.file.isEmpty());
}

TEST(StationSettings, ReadsLimitsLinesAndSwitchesAsWritten) {
    QTemporaryDir dir;
    const QString path = writeIni(dir, "[Limits]\nMaxVoltageAC=250\nMaxCurrent=4.5\n"
                                       "MinFrequency=45\n"
                                       "[SafeState]\nLine1=OUTP,0\nLine2=UAC,0\nGuard=false\n"
                                       "OnStop=true\n[Station]\nName=Bench 3\n"
                                       "[Remote]\nListen=127.0.0.1:5025\n");
    QString error;
    const StationSettings s = loadStationSettings(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(s.limits.maxVoltageAC, 250.0);
    EXPECT_EQ(s.limits.maxCurrent, 4.5);
    EXPECT_EQ(s.limits.minFrequency, 45.0);
    EXPECT_FALSE(s.limits.maxVoltageDC);
    EXPECT_EQ(s.safeStateLines, (QStringList{"OUTP,0", "UAC,0"}));
    EXPECT_FALSE(s.guard);
    EXPECT_TRUE(s.safeStateOnStop);
    EXPECT_EQ(stationDisplayName(s), "Bench 3");
    EXPECT_EQ(s.remoteListen, "127.0.0.1:5025");
    EXPECT_EQ(s.file, path);
}

TEST(StationSettings, AnUnreadableValueRefusesTheFileAndNamesTheKey) {
    const struct {
        const char* text;
        const char* named;
    } cases[] = {{"[Limits]\nMaxCurrent=lots\n", "MaxCurrent"},
                 {"[Limits]\nMaxPower=inf\n", "MaxPower"},
                 {"[SafeState]\nGuard=maybe\n", "Guard"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QString error;
        const StationSettings s = loadStationSettings(writeIni(dir, c.text), &error);
        EXPECT_TRUE(error.contains(c.named)) << c.text << " -> " << error.toStdString();
        EXPECT_FALSE(s.limits.any());
    }
}

TEST(StationSettings, ASaveReadsBackTheSame) {
    QTemporaryDir dir;
    StationSettings s;
    s.limits.maxVoltageDC = 320.5;
    s.limits.maxPower = 3000;
    s.safeStateLines = {"OUTP,0", "UDC,0"};
    s.safeStateOnStop = true;
    s.name = "Line, 2";
    s.remoteListen = "[::1]:5025";
    const QString path = dir.filePath("station.ini");
    saveStationSettings(path, s);
    QString error;
    const StationSettings back = loadStationSettings(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(back.limits.maxVoltageDC, 320.5);
    EXPECT_EQ(back.limits.maxPower, 3000.0);
    EXPECT_FALSE(back.limits.maxCurrent);
    EXPECT_EQ(back.safeStateLines, s.safeStateLines);
    EXPECT_TRUE(back.safeStateOnStop);
    EXPECT_EQ(back.name, "Line, 2");
    EXPECT_EQ(back.remoteListen, "[::1]:5025");
}

} // namespace
