// The model configuration tables and the command list they give.
#include "modelconfig.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Checks how menu selections become configuration values and how those values become a command
// list. built() runs the builder and returns entries 1 to CONFIG_BUILT_ENTRIES, also checking that
// entry 0 and the identification entry stay empty. The tests call applySelection() first, on fresh
// values or on top of an earlier selection.
QStringList built(const ConfigValues& v, const QString& model) {
    ConfigCommands list;
    buildConfigCommands(list, v, model);
    QStringList entries;
    for (int i = 1; i <= CONFIG_BUILT_ENTRIES; ++i)
        entries << list[static_cast<std::size_t>(i)];
    EXPECT_TRUE(list[0].isEmpty());
    EXPECT_TRUE(list[CONFIG_IDN_ENTRY].isEmpty());
    return entries;
}

TEST(ModelConfig, SelectionsGiveTheCommandsOfTheirModelAndOptions) {
    struct Case {
        ConfigSelection selection;
        // power, volt, voltac, curr, freq, opt
        std::array<const char*, 6> values;
    };
    // Selections are model, voltage, frequency and hardware indexes. The current depends on the
    // first two together: model 5 with voltage 2 gives 15, model 6 with voltage 2 gives 20.
    // Hardware indexes 2 and 3 give options 4 and 5, not their own numbers.
    const Case cases[] = {
        {{0, 0, 0, 0}, {"500", "425", "300", "3", "500", "0"}},
        {{6, 2, 2, 0}, {"6500", "1000", "700", "20", "2000", "0"}},
        {{0, 0, 0, 2}, {"500", "425", "300", "3", "500", "4"}},
        {{0, 0, 0, 3}, {"500", "425", "300", "3", "500", "5"}},
        {{3, 1, 1, 1}, {"2750", "700", "500", "9.6", "1000", "1"}},
        {{5, 2, 0, 0}, {"5750", "1000", "700", "15", "500", "0"}},
    };
    for (const Case& c : cases) {
        ConfigValues v;
        applySelection(v, c.selection);
        const QString model = QString::fromLatin1(MODEL_TABLE[c.selection.model].name);
        const auto& e = c.values;
        // The one current value appears in three commands: setcurr, sour:curr and sour:currmax.
        const QStringList expected = {
            QString("setpower,%1\n").arg(e[0]),
            QString("setvolt,%1\n").arg(e[1]),
            QString("setvoltac,%1\n").arg(e[2]),
            QString("setcurr,%1\n").arg(e[3]),
            QString("setfreq,%1\n").arg(e[4]),
            QString("setopt,%1\n").arg(e[5]),
            "eepreset\n",
            "sour:voltac,0\n",
            QString("sour:curr,%1\n").arg(e[3]),
            QString("sour:currmax,%1\n").arg(e[3]),
            "dflt,0,\n",
            "outp:pon,0\n",
            "setmod," + model + "\n",
            "*sav,0\n",
        };
        EXPECT_EQ(built(v, model), expected) << model.toStdString() << " opt " << e[5];
    }
}

TEST(ModelConfig, MissingSelectionsLeaveTheirValuesAsTheyWere) {
    ConfigValues v;
    // Fresh values hold a power of 400, while selecting model 0 gives 500.
    EXPECT_EQ(built(v, "TEZ-0400-PS").first(), "setpower,400\n");

    // Voltage option without a model: the current needs both.
    applySelection(v, {-1, 1, -1, -1});
    EXPECT_EQ(v.power, "400");
    EXPECT_EQ(v.volt, "700");
    EXPECT_EQ(v.voltAc, "500");
    EXPECT_EQ(v.curr, "3");
    EXPECT_EQ(v.freq, "500");
    EXPECT_EQ(v.opt, "0");

    // Sets every value first, so the next call can show that -1 and indexes past the end both keep
    // what was there.
    applySelection(v, {6, 2, 1, 3});
    applySelection(v, {7, -1, 3, 4});
    EXPECT_EQ(v.power, "6500");
    EXPECT_EQ(v.curr, "20");
    EXPECT_EQ(v.freq, "1000");
    EXPECT_EQ(v.opt, "5");
}

} // namespace
