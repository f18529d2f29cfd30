/*
 * Turns read-back values into change events by remembering the last text of each setting and
 * comparing the next one with it. The overload taking the model drops readings that are not fresh,
 * then runs the same comparison.
 */
#include "readbackevents.h"

#include "answerdecoder.h"
#include "sourcemodel.h"

namespace {

// Keys of seen_: the output first, then setting * columns + column.
constexpr int OUTPUT_KEY = -1;

} // namespace

QStringList ReadBackEvents::take(ValueRef ref, const QString& trimmed) {
    int key = 0;
    QString text;
    if (ref == switchCell(Switch::Output)) {
        key = OUTPUT_KEY;
        text = switchOn(Switch::Output, trimmed) ? QStringLiteral("on") : QStringLiteral("off");
    } else if (ref.table == ValueRef::Table::Setpoint) {
        // One number per field: with four columns, row 2 and column 1 give 2 * 4 + 1 = 9. Rows and
        // columns count from 0, so no setpoint meets OUTPUT_KEY's -1.
        key = ref.row * SETTING_COLUMNS + ref.column;
        text = fieldText(settingKind(Setting(ref.row)), trimmed);
    } else {
        return {};
    }
    const auto found = seen_.find(key);
    if (found == seen_.end()) {
        seen_.emplace(key, text);
        return {};
    }
    if (found->second == text)
        return {};
    QString event = key == OUTPUT_KEY
                        ? QStringLiteral("output ") + text
                        : QStringLiteral("%1 %2 -> %3")
                              .arg(setpointEventName(ref.row, ref.column), found->second, text);
    // Replaced only now, because the event text above still needs the old value.
    found->second = text;
    return {event};
}

QStringList ReadBackEvents::take(const SourceModel& model, ValueRef ref) {
    const Reading& reading = model.reading(ref);
    if (!reading.fresh())
        return {};
    return take(ref, reading.text);
}
