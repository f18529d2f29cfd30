// Store and recall of the source's numbered state memories.
#pragma once

#include <QByteArray>
#include <QString>

enum class StateAction { Save, Recall, RecallZero };

// The command line of an action; the state number is passed through as
// typed (the source decides what it accepts).
QByteArray stateCommand(StateAction action, const QString& number);

// Sends one state command: over GPIB the device is opened first, the
// command goes by the direct-send rule, and the device is cleared and
// returned to local control after it. On a serial link a closed port raises
// ComPortError before anything is sent.
void sendStateCommand(const QByteArray& command);
