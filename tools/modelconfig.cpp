#include "modelconfig.h"

namespace {

enum class TConfigField { None, Power, Volt, VoltAc, Curr, Freq, Opt, ModelName };

struct TConfigCommand {
    const char* Head;
    TConfigField Field;
};

// Entries 1 to 14 of the command list: a fixed head and the value after it.
constexpr std::array<TConfigCommand, CONFIG_BUILT_ENTRIES> CONFIG_COMMANDS = {{
    {"setpower,", TConfigField::Power},
    {"setvolt,", TConfigField::Volt},
    {"setvoltac,", TConfigField::VoltAc},
    {"setcurr,", TConfigField::Curr},
    {"setfreq,", TConfigField::Freq},
    {"setopt,", TConfigField::Opt},
    {"eepreset", TConfigField::None},
    {"sour:voltac,0", TConfigField::None},
    {"sour:curr,", TConfigField::Curr},
    {"sour:currmax,", TConfigField::Curr},
    {"dflt,0,", TConfigField::None},
    {"outp:pon,0", TConfigField::None},
    {"setmod,", TConfigField::ModelName},
    {"*sav,0", TConfigField::None},
}};

template <class TTable> bool InTable(const TTable& Table, int Index) {
    return Index >= 0 && static_cast<std::size_t>(Index) < Table.size();
}

QString FieldValue(TConfigField Field, const TConfigValues& V, const QString& ModelName) {
    switch (Field) {
    case TConfigField::None:
        return {};
    case TConfigField::Power:
        return V.POWER;
    case TConfigField::Volt:
        return V.VOLT;
    case TConfigField::VoltAc:
        return V.VOLTAC;
    case TConfigField::Curr:
        return V.CURR;
    case TConfigField::Freq:
        return V.FREQ;
    case TConfigField::Opt:
        return V.OPT;
    case TConfigField::ModelName:
        return ModelName;
    }
    return {};
}

} // namespace

const std::array<TModelRating, 7> MODEL_TABLE = {{
    {"TEZ-0400-PS", "500", {"3", "1.8", "1.5"}},
    {"TEZ-0800-PS", "1000", {"6", "3.6", "3"}},
    {"TEZ-1600-PS", "2000", {"12", "7.2", "6"}},
    {"TEZ-2200-PS", "2750", {"16", "9.6", "8"}},
    {"TEZ-3000-PS", "3750", {"20", "12", "10"}},
    {"TEZ-4600-PS", "5750", {"30", "18", "15"}},
    {"TEZ-6000-PS", "6500", {"40", "24", "20"}},
}};

const std::array<TVoltageOption, 3> VOLTAGE_OPTIONS = {{
    {"Standard", "425", "300"},
    {"HV / 500 Vrms", "700", "500"},
    {"XHV / 700 Vrms", "1000", "700"},
}};

const std::array<TCodeOption, 3> FREQUENCY_OPTIONS = {{
    {"Standard", "500"},
    {"F1 / 1000 Hz", "1000"},
    {"F2 / 2000 Hz", "2000"},
}};

const std::array<TCodeOption, 4> HARDWARE_OPTIONS = {{
    {"None", "0"},
    {"OT1", "1"},
    {"MB2", "4"},
    {"BDG", "5"},
}};

void ApplySelection(TConfigValues& Values, const TConfigSelection& S) {
    const bool Model = InTable(MODEL_TABLE, S.Model);
    const bool Voltage = InTable(VOLTAGE_OPTIONS, S.Voltage);
    if (Model)
        Values.POWER = QString::fromLatin1(MODEL_TABLE[S.Model].Power);
    if (Voltage) {
        Values.VOLT = QString::fromLatin1(VOLTAGE_OPTIONS[S.Voltage].Volt);
        Values.VOLTAC = QString::fromLatin1(VOLTAGE_OPTIONS[S.Voltage].VoltAc);
    }
    if (Model && Voltage)
        Values.CURR = QString::fromLatin1(MODEL_TABLE[S.Model].Curr[S.Voltage]);
    if (InTable(FREQUENCY_OPTIONS, S.Frequency))
        Values.FREQ = QString::fromLatin1(FREQUENCY_OPTIONS[S.Frequency].Code);
    if (InTable(HARDWARE_OPTIONS, S.Hardware))
        Values.OPT = QString::fromLatin1(HARDWARE_OPTIONS[S.Hardware].Code);
}

void BuildConfigCommands(TConfigCommands& List, const TConfigValues& Values,
                         const QString& ModelName) {
    for (std::size_t I = 0; I < CONFIG_COMMANDS.size(); ++I) {
        const TConfigCommand& C = CONFIG_COMMANDS[I];
        List[I + 1] = QString::fromLatin1(C.Head) + FieldValue(C.Field, Values, ModelName) +
                      QLatin1Char('\n');
    }
}
