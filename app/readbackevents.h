// The changes the model's read-back shows, as the recording's event texts:
// "output on", "output off", "UAC 230.0V -> 240.0V" (a setpoint, "UAC2" for
// phase 2's own field). Plain logic: the window's recording and the one
// without a window feed it every fresh value the model tells of.
#pragma once

#include "quantities.h"

#include <QString>
#include <QStringList>

#include <map>

class SourceModel;

class ReadBackEvents {
public:
    // The events the value of Ref (its answer, trimmed) shows. The first
    // value seen of each setting is no change and gives none; a value kept
    // across a lost link shows a change made meanwhile when the link is
    // back. Values other than the output and the setpoints give none.
    QStringList take(ValueRef ref, const QString& trimmed);
    // The same for Ref's reading in Model, when it is fresh.
    QStringList take(const SourceModel& model, ValueRef ref);

private:
    // Last text seen per setting; the output's under its own key.
    std::map<int, QString> seen_;
};
