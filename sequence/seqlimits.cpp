#include "seqlimits.h"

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

std::optional<StepSetting> stepSetting(const QString& word) {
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
                .arg(QString::number(row), word, value.trimmed(), breach);
    }
    return QString();
}
