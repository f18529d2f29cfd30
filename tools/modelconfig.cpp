/*
 * Turns the operator's choices into command texts in two steps. applySelection looks up the chosen
 * table rows and copies their texts into a ConfigValues; buildConfigCommands then joins each fixed
 * head with the value its field names. They run in that order, because the builder reads the
 * values and not the selection. List positions serve directly as row numbers, so the order of the
 * tables must match the lists shown to the operator.
 */
#include "modelconfig.h"

namespace {

enum class ConfigField { None, Power, Volt, VoltAc, Curr, Freq, Opt, ModelName };

struct ConfigCommand {
    const char* head;
    ConfigField field;
};

// Entries 1 to 14 of the command list: a fixed head and the value after it.
constexpr std::array<ConfigCommand, CONFIG_BUILT_ENTRIES> CONFIG_COMMANDS = {{
    {"setpower,", ConfigField::Power},
    {"setvolt,", ConfigField::Volt},
    {"setvoltac,", ConfigField::VoltAc},
    {"setcurr,", ConfigField::Curr},
    {"setfreq,", ConfigField::Freq},
    {"setopt,", ConfigField::Opt},
    {"eepreset", ConfigField::None},
    {"sour:voltac,0", ConfigField::None},
    {"sour:curr,", ConfigField::Curr},
    {"sour:currmax,", ConfigField::Curr},
    {"dflt,0,", ConfigField::None},
    {"outp:pon,0", ConfigField::None},
    {"setmod,", ConfigField::ModelName},
    {"*sav,0", ConfigField::None},
}};

// Turns away -1 (no selection) as well as an index past the end, so applySelection can skip the
// lookup and keep the old value.
template <class TTable> bool inTable(const TTable& table, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

// None gives an empty text, which makes the head the whole command.
QString fieldValue(ConfigField field, const ConfigValues& v, const QString& modelName) {
    switch (field) {
    case ConfigField::None:
        return {};
    case ConfigField::Power:
        return v.power;
    case ConfigField::Volt:
        return v.volt;
    case ConfigField::VoltAc:
        return v.voltAc;
    case ConfigField::Curr:
        return v.curr;
    case ConfigField::Freq:
        return v.freq;
    case ConfigField::Opt:
        return v.opt;
    case ConfigField::ModelName:
        return modelName;
    }
    return {};
}

} // namespace

// The three currents of a row are picked by the voltage option's index, so their order must follow
// VOLTAGE_OPTIONS.
const std::array<ModelRating, 7> MODEL_TABLE = {{
    {"TEZ-0400-PS", "500", {"3", "1.8", "1.5"}},
    {"TEZ-0800-PS", "1000", {"6", "3.6", "3"}},
    {"TEZ-1600-PS", "2000", {"12", "7.2", "6"}},
    {"TEZ-2200-PS", "2750", {"16", "9.6", "8"}},
    {"TEZ-3000-PS", "3750", {"20", "12", "10"}},
    {"TEZ-4600-PS", "5750", {"30", "18", "15"}},
    {"TEZ-6000-PS", "6500", {"40", "24", "20"}},
}};

const std::array<VoltageOption, 3> VOLTAGE_OPTIONS = {{
    {"Standard", "425", "300"},
    {"HV / 500 Vrms", "700", "500"},
    {"XHV / 700 Vrms", "1000", "700"},
}};

const std::array<CodeOption, 3> FREQUENCY_OPTIONS = {{
    {"Standard", "500"},
    {"F1 / 1000 Hz", "1000"},
    {"F2 / 2000 Hz", "2000"},
}};

// The code is not the item index: item 2 gives code 4.
const std::array<CodeOption, 4> HARDWARE_OPTIONS = {{
    {"None", "0"},
    {"OT1", "1"},
    {"MB2", "4"},
    {"BDG", "5"},
}};

void applySelection(ConfigValues& values, const ConfigSelection& s) {
    const bool model = inTable(MODEL_TABLE, s.model);
    const bool voltage = inTable(VOLTAGE_OPTIONS, s.voltage);
    if (model)
        values.power = QString::fromLatin1(MODEL_TABLE[s.model].power);
    if (voltage) {
        values.volt = QString::fromLatin1(VOLTAGE_OPTIONS[s.voltage].volt);
        values.voltAc = QString::fromLatin1(VOLTAGE_OPTIONS[s.voltage].voltAc);
    }
    // The current needs both choices: model 2 with voltage option 1 gives 7.2, from the row with
    // power 2000.
    if (model && voltage)
        values.curr = QString::fromLatin1(MODEL_TABLE[s.model].curr[s.voltage]);
    if (inTable(FREQUENCY_OPTIONS, s.frequency))
        values.freq = QString::fromLatin1(FREQUENCY_OPTIONS[s.frequency].code);
    if (inTable(HARDWARE_OPTIONS, s.hardware))
        values.opt = QString::fromLatin1(HARDWARE_OPTIONS[s.hardware].code);
}

void buildConfigCommands(ConfigCommands& list, const ConfigValues& values,
                         const QString& modelName) {
    for (std::size_t i = 0; i < CONFIG_COMMANDS.size(); ++i) {
        const ConfigCommand& c = CONFIG_COMMANDS[i];
        // Command i goes to entry i + 1; entry 0 and those after the built ones are left as they
        // are. A current of 7.2 lands in three entries: 4 (setcurr,7.2), 9 (sour:curr,7.2) and 10
        // (sour:currmax,7.2).
        list[i + 1] = QString::fromLatin1(c.head) + fieldValue(c.field, values, modelName) +
                      QLatin1Char('\n');
    }
}
