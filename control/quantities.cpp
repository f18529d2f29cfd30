/*
 * Turns references to the source's values into names and units, and names back into references.
 * The tables are indexed by the enums' numeric values; valueName and valueUnit pick the table a
 * ValueRef points to. valueNamed reverses valueName by generating candidate names and comparing
 * them, so one spelling serves both directions.
 */
#include "quantities.h"

namespace {

// Entries follow the order of Setting; reordering the enum without this table would give settings
// each other's names.
const std::array<const char*, SETTING_COUNT> SETTING_NAMES = {
    "UAC", "UDC", "IRMS", "FREQ", "PHI", "PMAX", "IMAX", "ITIME", "GAIN"};
const std::array<const char*, SETTING_COUNT> SETTING_UNITS = {"V", "V", "A", "Hz", "\u00b0",
                                                              "W", "A", "s", "%"};
const std::array<const char*, SWITCH_COUNT> SWITCH_NAMES = {"output", "wave", "phase", "aux",
                                                            "opt1"};

} // namespace

const std::array<const char*, QUANTITY_COUNT> QUANTITY_UNITS = {"V", "A", "W", "VA",
                                                                "W", "A", "",  ""};
const std::array<const char*, QUANTITY_COUNT> QUANTITY_SYMBOLS = {"U",  "I",  "P",  "S",
                                                                  "PR", "IP", "PF", "CF"};

bool settingHasPhases(Setting setting) {
    return setting != Setting::PowerMax && setting != Setting::CurrentMax &&
           setting != Setting::CurrentTime;
}

QString quantityColumn(Quantity quantity, int phase) {
    const int q = static_cast<int>(quantity);
    QString name = QString::fromLatin1(QUANTITY_SYMBOLS[q]) + QString::number(phase);
    // A ratio has an empty unit and gets no underscore: "PF2" beside "U1_V".
    if (*QUANTITY_UNITS[q])
        name += '_' + QString::fromLatin1(QUANTITY_UNITS[q]);
    return name;
}

QString setpointEventName(int setting, int column) {
    QString name = QString::fromLatin1(SETTING_NAMES[static_cast<std::size_t>(setting)]);
    // Column 0 adds no digit, which keeps the all-phase "UAC" distinct from phase 1's "UAC1".
    if (column != ALL_PHASES)
        name += QString::number(column);
    return name;
}

QString valueName(ValueRef ref) {
    switch (ref.table) {
    case ValueRef::Table::Measured:
        return QString::fromLatin1(QUANTITY_SYMBOLS[static_cast<std::size_t>(ref.row)]) +
               QString::number(ref.column);
    case ValueRef::Table::Setpoint:
        return setpointEventName(ref.row, ref.column);
    case ValueRef::Table::Switch:
        return QString::fromLatin1(SWITCH_NAMES[static_cast<std::size_t>(ref.row)]);
    case ValueRef::Table::Status:
        return QStringLiteral("status");
    case ValueRef::Table::None:
        break;
    }
    return QString();
}

QString valueUnit(ValueRef ref) {
    switch (ref.table) {
    case ValueRef::Table::Measured:
        return QString::fromLatin1(QUANTITY_UNITS[static_cast<std::size_t>(ref.row)]);
    case ValueRef::Table::Setpoint:
        // Read as UTF-8, unlike the other tables, because the degree sign takes two bytes there;
        // as Latin-1 it would show as two characters.
        return QString::fromUtf8(SETTING_UNITS[static_cast<std::size_t>(ref.row)]);
    default:
        return QString();
    }
}

// Tries at most 57 names: 24 measured, 27 settings, 5 switches and the status word. An empty name
// matches none of them and gives Table::None.
ValueRef valueNamed(const QString& name) {
    // Few enough names that trying each is cheaper than keeping an index.
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        for (int phase = 1; phase <= PHASE_COUNT; ++phase) {
            const ValueRef ref = measuredCell(Quantity(q), phase);
            if (valueName(ref).compare(name, Qt::CaseInsensitive) == 0)
                return ref;
        }
    for (int s = 0; s < SETTING_COUNT; ++s)
        for (int column = 0; column < SETTING_COLUMNS; ++column) {
            // Column 0 is tried before this ends the loop, so "PMAX" is found while "PMAX1" names
            // nothing.
            if (column != ALL_PHASES && !settingHasPhases(Setting(s)))
                break;
            const ValueRef ref = setpointCell(Setting(s), column);
            if (valueName(ref).compare(name, Qt::CaseInsensitive) == 0)
                return ref;
        }
    for (int w = 0; w < SWITCH_COUNT; ++w)
        if (valueName(switchCell(Switch(w))).compare(name, Qt::CaseInsensitive) == 0)
            return switchCell(Switch(w));
    if (name.compare(QLatin1String("status"), Qt::CaseInsensitive) == 0)
        return statusCell();
    return {};
}
