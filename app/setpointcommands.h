// The operator's commands: setpoint fields with their command prefixes and
// the buttons with the command each one queues.
#pragma once

#include <QString>

#include <array>

struct TSetpointField {
    const char* Field;
    const char* Prefix;
    // Checked fields accept digits and "." only; anything else empties them.
    bool Checked;
};

// The all-phase setpoints and wave gains (checked), then the per-phase
// setpoints (taken as typed).
extern const std::array<TSetpointField, 24> SETPOINT_FIELDS;

// Text of a checked field after Enter: unchanged when it holds only digits
// and ".", otherwise empty.
QString CheckedSetpointText(const QString& Text);
// The command line a field queues on Enter, with its text as it then stands.
QString SetpointCommand(const TSetpointField& Field, const QString& Text);

// Queuing: the command becomes the pending one-shot command, replacing one
// not sent yet.
void QueueCommand(const QString& Command);
