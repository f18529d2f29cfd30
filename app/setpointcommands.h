// The operator's setpoint entries: what a setpoint field sends on Enter.
// The commands themselves are the profile's.
#pragma once

#include "quantities.h"

#include <QString>

class SourceProfile;

// What a field sends on Enter: its digits and ".", also when a unit
// follows them as the read-back shows it ("230.0V", "120.0°", "100.0%").
// Text that is no such number gives an empty number and the reason, and
// nothing is sent. Every setpoint field is checked, so a read-back's unit is
// never sent.
struct CheckedValue {
    QString number;
    QString error;
};
CheckedValue checkedSetpointValue(const QString& text);
// The command line Setting's field queues on Enter with Value.
QString setpointCommand(const SourceProfile& profile, ValueRef setting, const QString& value);
