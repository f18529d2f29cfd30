// The operator's commands: setpoint fields with their command prefixes and
// the buttons with the command each one queues.
#pragma once

#include "displayfields.h"

#include <QString>

#include <array>

struct SetpointField {
    FieldRef field;
    const char* prefix;
    // Checked fields send digits and "." only (see checkedSetpointValue).
    bool checked;
};

// The all-phase setpoints and wave gains, then the per-phase setpoints; all
// checked, so a read-back's unit is never sent.
extern const std::array<SetpointField, 24> SETPOINT_FIELDS;

// What a checked field sends on Enter: its digits and ".", also when a unit
// follows them as the read-back shows it ("230.0V", "120.0°", "100.0%").
// Text that is no such number gives an empty number and the reason, and
// nothing is sent.
struct CheckedValue {
    QString number;
    QString error;
};
CheckedValue checkedSetpointValue(const QString& text);
// The command line a field queues on Enter, with its text as it then stands.
QString setpointCommand(const SetpointField& field, const QString& text);

