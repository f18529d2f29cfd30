/*
 * Turns read-back answers into change events by comparing each answer's text with the last one
 * kept for the same setting. The slot decides the kind of answer; kinds other than the output
 * switch, setpoints, angles and gains are passed over and leave nothing behind.
 */
#include "readbackevents.h"

#include "answerdecoder.h"
#include "displayfields.h"

#include <array>

namespace {

// Keys of seen_: the output first, then setting * columns + column.
constexpr int OUTPUT_KEY = -1;

// Indexed by the setting's number without a range check, so the order must follow Setting.
const std::array<const char*, SETTING_COUNT> SETTING_NAMES = {
    "UAC", "UDC", "IRMS", "FREQ", "PHI", "PMAX", "IMAX", "ITIME", "GAIN"};

} // namespace

QString setpointEventName(int setting, int column) {
    QString name = QString::fromLatin1(SETTING_NAMES[static_cast<std::size_t>(setting)]);
    if (column != ALL_PHASES)
        name += QString::number(column);
    return name;
}

QStringList ReadBackEvents::take(std::int32_t slot, const QString& trimmed) {
    const SlotReading r = slotReading(slot);
    int key = 0;
    QString text;
    switch (r.kind) {
    case AnswerKind::OutputToggle:
        key = OUTPUT_KEY;
        text = toggleOn(r.kind, trimmed) ? QStringLiteral("on") : QStringLiteral("off");
        break;
    case AnswerKind::Setpoint:
    case AnswerKind::Angle:
    case AnswerKind::Gain:
        // One number per field: with four columns, row 2 and column 1 give 9. Rows and columns
        // count from 0, so no field meets the output's -1.
        key = r.field.row * SETTING_COLUMNS + r.field.column;
        text = fieldText(r.kind, trimmed);
        break;
    default:
        return {};
    }
    const auto found = seen_.find(key);
    if (found == seen_.end()) {
        seen_.emplace(key, text);
        return {};
    }
    if (found->second == text)
        return {};
    QString event = key == OUTPUT_KEY ? QStringLiteral("output ") + text
                                      : QStringLiteral("%1 %2 -> %3")
                                            .arg(setpointEventName(r.field.row, r.field.column),
                                                 found->second, text);
    // Replaced only after the event is built, because the event quotes the old text.
    found->second = text;
    return {event};
}
