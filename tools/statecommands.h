// Store and recall of the source's numbered state memories.
#pragma once

#include <QByteArray>
#include <QString>

class SourceController;

enum class StateAction { Save, Recall, RecallZero };

// The command line of an action; the state number is passed through as
// typed (the source decides what it accepts).
QByteArray stateCommand(StateAction action, const QString& number);

// Sends one state command through the controller's queue: the link is
// opened (over GPIB the device is taken), the command sent, and the source
// handed back to its front panel. A link that cannot take the command
// raises ComPortError (a serial port that cannot be opened), one that
// refuses it std::runtime_error, both with the reason.
void sendStateCommand(SourceController& controller, const QByteArray& command);
