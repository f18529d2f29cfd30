// The operator's commands: setpoint fields with their command prefixes and
// the buttons with the command each one queues.
#pragma once

#include "displayfields.h"

#include <QString>

#include <array>

struct SetpointField {
    FieldRef field;
    const char* prefix;
    // Checked fields accept digits and "." only; anything else empties them.
    bool checked;
};

// The all-phase setpoints and wave gains (checked), then the per-phase
// setpoints (taken as typed).
extern const std::array<SetpointField, 24> SETPOINT_FIELDS;

// Text of a checked field after Enter: unchanged when it holds only digits
// and ".", otherwise empty.
QString checkedSetpointText(const QString& text);
// The command line a field queues on Enter, with its text as it then stands.
QString setpointCommand(const SetpointField& field, const QString& text);

// Queuing: the command becomes the pending one-shot command, replacing one
// not sent yet.
void queueCommand(const QString& command);
