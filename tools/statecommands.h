// Store and recall of the source's numbered state memories.
#pragma once

#include <QByteArray>
#include <QString>

enum class StateAction { Save, Recall, RecallZero };

// The command line of an action; the state number is passed through as
// typed (the source decides what it accepts).
QByteArray stateCommand(StateAction action, const QString& number);

// Sends one state command. Over GPIB three calls are queued: the device is
// opened, the command written, and the device cleared and returned to local
// control. On a serial link a closed port raises ComPortError before
// anything is sent.
void sendStateCommand(const QByteArray& command);
