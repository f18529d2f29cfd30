// The model configuration tables and the command list they give.
#include "modelconfig.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList Built(const TConfigValues& V, const QString& Model) {
    TConfigCommands List;
    BuildConfigCommands(List, V, Model);
    QStringList Entries;
    for (int I = 1; I <= CONFIG_BUILT_ENTRIES; ++I)
        Entries << List[static_cast<std::size_t>(I)];
    EXPECT_TRUE(List[0].isEmpty());
    EXPECT_TRUE(List[CONFIG_IDN_ENTRY].isEmpty());
    return Entries;
}

TEST(ModelConfig, SelectionsGiveTheCommandsOfTheirModelAndOptions) {
    struct Case {
        TConfigSelection Selection;
        // power, volt, voltac, curr, freq, opt
        std::array<const char*, 6> Values;
    };
    const Case Cases[] = {
        {{0, 0, 0, 0}, {"500", "425", "300", "3", "500", "0"}},
        {{6, 2, 2, 0}, {"6500", "1000", "700", "20", "2000", "0"}},
        {{0, 0, 0, 2}, {"500", "425", "300", "3", "500", "4"}},
        {{0, 0, 0, 3}, {"500", "425", "300", "3", "500", "5"}},
        {{3, 1, 1, 1}, {"2750", "700", "500", "9.6", "1000", "1"}},
        {{5, 2, 0, 0}, {"5750", "1000", "700", "15", "500", "0"}},
    };
    for (const Case& C : Cases) {
        TConfigValues V;
        ApplySelection(V, C.Selection);
        const QString Model = QString::fromLatin1(MODEL_TABLE[C.Selection.Model].Name);
        const auto& E = C.Values;
        const QStringList Expected = {
            QString("setpower,%1\n").arg(E[0]),
            QString("setvolt,%1\n").arg(E[1]),
            QString("setvoltac,%1\n").arg(E[2]),
            QString("setcurr,%1\n").arg(E[3]),
            QString("setfreq,%1\n").arg(E[4]),
            QString("setopt,%1\n").arg(E[5]),
            "eepreset\n",
            "sour:voltac,0\n",
            QString("sour:curr,%1\n").arg(E[3]),
            QString("sour:currmax,%1\n").arg(E[3]),
            "dflt,0,\n",
            "outp:pon,0\n",
            "setmod," + Model + "\n",
            "*sav,0\n",
        };
        EXPECT_EQ(Built(V, Model), Expected) << Model.toStdString() << " opt " << E[5];
    }
}

TEST(ModelConfig, MissingSelectionsLeaveTheirValuesAsTheyWere) {
    TConfigValues V;
    EXPECT_EQ(Built(V, "TEZ-0400-PS").first(), "setpower,400\n");

    // Voltage option without a model: the current needs both.
    ApplySelection(V, {-1, 1, -1, -1});
    EXPECT_EQ(V.POWER, "400");
    EXPECT_EQ(V.VOLT, "700");
    EXPECT_EQ(V.VOLTAC, "500");
    EXPECT_EQ(V.CURR, "3");
    EXPECT_EQ(V.FREQ, "500");
    EXPECT_EQ(V.OPT, "0");

    ApplySelection(V, {6, 2, 1, 3});
    ApplySelection(V, {7, -1, 3, 4});
    EXPECT_EQ(V.POWER, "6500");
    EXPECT_EQ(V.CURR, "20");
    EXPECT_EQ(V.FREQ, "1000");
    EXPECT_EQ(V.OPT, "5");
}

} // namespace
