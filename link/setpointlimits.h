// The station's limits applied to the setpoint commands the program sends.
//
// One table names the source's setpoint commands and the limit each one is
// held to; every path that sends a setpoint (the panel, a sequence, a test
// step, the terminal) asks here before anything goes out. A command that is
// no setpoint passes, and so does any setpoint whose limit the station does
// not set.
#pragma once

#include "stationsettings.h"

#include <QString>

#include <optional>

enum class SetpointQuantity { VoltageAC, VoltageDC, Current, Frequency, Power };

struct SetpointCommand {
    SetpointQuantity quantity;
    // The command as read, trimmed and without its line end.
    QString text;
    // Everything after the separator, trimmed.
    QString value;
};

// The setpoint one command line sets ("SOUR:VOLTAC,230", "sour2:curr,1.5");
// nothing for a query or any other command. Letter case and blanks around
// the command do not matter, as they do not to the source.
std::optional<SetpointCommand> parseSetpointCommand(const QString& command);

// Why Value may not be sent as Quantity under the station's limits, e.g.
// "above the station's MaxVoltageAC 250 V (/home/u/.config/tez-control/station.ini)";
// empty when it may. Where a limit applies, the value must be a plain
// decimal number, optionally followed by its unit ("230", "230.0V"): a value
// the limit cannot be checked against is refused. Voltages, currents and
// power count by their magnitude.
QString setpointLimitBreach(SetpointQuantity quantity, const QString& value,
                            const StationSettings& station);

// Empty when CommandLine, exactly as it goes on the wire, may be sent;
// otherwise the refusal for the user, e.g.
// "SOUR:VOLTAC,300 refused: above the station's MaxVoltageAC 250 V
// (/home/u/.config/tez-control/station.ini)".
// A line holding several commands (separated by line ends or ";") is
// refused when any one of them is.
QString setpointLimitRefusal(const QString& commandLine, const StationSettings& station);
