#include "seqlimits.h"

#include "seqdownload.h"
#include "seqfile.h"
#include "setpointlimits.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr std::int32_t COMMAND_COL = 2;
constexpr std::int32_t VALUE1_COL = 3;
constexpr std::int32_t FREQUENCY_COL = 4;

// The setting command a step word stands for ("RUAC2" ramps what
// "SOUR2:VOLTAC," sets), and the column holding its value; phase angle
// steps and the end set nothing a limit holds.
struct StepSetting {
    QString command;
    std::int32_t valueCol;
};

std::optional<StepSetting> settingOfWord(const QString& word) {
    static const QRegularExpression form(QStringLiteral("^R?(UAC|UDC|FREQ)([1-3]?)$"));
    const QRegularExpressionMatch m = form.match(word);
    if (!m.hasMatch())
        return std::nullopt;
    const QString what = m.captured(1);
    const QString key = what == QLatin1String("UAC")   ? QStringLiteral("VOLTAC")
                        : what == QLatin1String("UDC") ? QStringLiteral("VOLTDC")
                                                       : QStringLiteral("FREQ");
    return StepSetting{QStringLiteral("SOUR%1:%2,").arg(m.captured(2), key),
                       what == QLatin1String("FREQ") ? FREQUENCY_COL : VALUE1_COL};
}

// A cell that is no word goes out as it stands and the source reads it as a
// code: "4" or " 04" is a "UAC" step all the same.
std::optional<StepSetting> stepSetting(const QString& cell) {
    if (const auto setting = settingOfWord(cell))
        return setting;
    bool isNumber = false;
    const int code = cell.trimmed().toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    for (const char* ramp : {"", "R"})
        for (const char* what : {"UAC", "UDC", "FREQ"})
            for (const char* phase : {"", "1", "2", "3"}) {
                const QString word =
                    QLatin1String(ramp) + QLatin1String(what) + QLatin1String(phase);
                if (sequenceCommandCode(word) == QString::number(code))
                    return settingOfWord(word);
            }
    return std::nullopt;
}

} // namespace

QString sequenceLimitRefusal(const RowTable& table, const StationSettings& station) {
    if (!station.limits.any())
        return QString();
    const std::int32_t rows = std::min(table.gridRowCount(), SEQ_ROW_COUNT);
    for (std::int32_t row = 1; row < rows; ++row) {
        const QString word = table.cells(COMMAND_COL, row);
        if (word == QLatin1String("END"))
            break;
        const auto setting = stepSetting(word);
        if (!setting)
            continue;
        const QString value = table.cells(setting->valueCol, row);
        const auto command = parseSetpointCommand(setting->command + value);
        if (!command)
            continue;
        const QString breach = setpointLimitBreach(command->quantity, command->value, station);
        if (!breach.isEmpty())
            return QStringLiteral("Sequence row %1 (%2 %3) refused: %4")
                .arg(QString::number(row), word.trimmed(), value.trimmed(), breach);
    }
    return QString();
}
