// The model configuration download of the terminal window: the rating and
// option tables, the values they give, and the list of set-up commands that
// writes them into a source.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Ratings by model; the item index of the model list is the table index.
struct ModelRating {
    const char* name;
    const char* power;
    // Current rating for the Standard, HV and XHV voltage options.
    std::array<const char*, 3> curr;
};
extern const std::array<ModelRating, 7> MODEL_TABLE;

struct VoltageOption {
    const char* caption;
    const char* volt;
    const char* voltAc;
};
extern const std::array<VoltageOption, 3> VOLTAGE_OPTIONS;

// An option group item and the code it gives.
struct CodeOption {
    const char* caption;
    const char* code;
};
extern const std::array<CodeOption, 3> FREQUENCY_OPTIONS;
extern const std::array<CodeOption, 4> HARDWARE_OPTIONS;

// The decimal texts put into the commands, as the window holds them before
// any selection has been applied.
struct ConfigValues {
    QString power = QStringLiteral("400");
    QString volt = QStringLiteral("425");
    QString voltAc = QStringLiteral("300");
    QString curr = QStringLiteral("3");
    QString freq = QStringLiteral("500");
    QString opt = QStringLiteral("0");
};

// Item indexes of the model list and the three option groups; -1 is no
// selection.
struct ConfigSelection {
    int model = -1;
    int voltage = -1;
    int frequency = -1;
    int hardware = -1;
};

// Takes the values of the selected items; a value whose selection (for the
// current: model and voltage option both) is missing stays as it was.
void applySelection(ConfigValues& values, const ConfigSelection& selection);

// The command list, indexed from 1 as the download counts its commands.
constexpr int CONFIG_LIST_SIZE = 51;
using ConfigCommands = std::array<QString, CONFIG_LIST_SIZE>;

// Entries built from the values; the last of them names the model.
constexpr int CONFIG_BUILT_ENTRIES = 14;
// The identification query that follows them.
constexpr int CONFIG_IDN_ENTRY = 15;
// The download sends entries 1 up to this one: the model name, the store
// and the identification query after it are built but not sent.
constexpr std::int32_t CONFIG_SEND_LAST = 12;

// Rebuilds entries 1 to CONFIG_BUILT_ENTRIES; each command ends with LF.
void buildConfigCommands(ConfigCommands& list, const ConfigValues& values,
                         const QString& modelName);
