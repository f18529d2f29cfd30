// The changes the polling's read-back shows, as the recording's event texts:
// "output on", "output off", "UAC 230.0V -> 240.0V" (a setpoint, "UAC2" for
// phase 2's own field). Plain logic: the window's recording and the one
// without a window feed it every answer that fits its slot.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

class ReadBackEvents {
public:
    // The events the answer read for Slot (trimmed) shows. The first value
    // seen of each setting is no change and gives none; a value kept across
    // a lost link shows a change made meanwhile when the link is back.
    QStringList take(std::int32_t slot, const QString& trimmed);

private:
    // Last text seen per setting; the output's under its own key.
    std::map<int, QString> seen_;
};

// The name of a setpoint field in an event: "UAC", "IRMS2", "PHI3".
QString setpointEventName(int setting, int column);
