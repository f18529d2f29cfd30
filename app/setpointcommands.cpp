/*
 * Holds the table that ties each setpoint field to its command prefix, and the two steps from
 * typed text to a command line. The text is first reduced to its number or refused with a reason;
 * the number is then put between the prefix and a line end.
 */
#include "setpointcommands.h"


#include <QRegularExpression>

// Voltages, current, angle and gain have an entry for all phases and one for each phase; frequency
// and the power, current and time limits have only the first. Each prefix ends in the comma that
// the value follows.
const std::array<SetpointField, 24> SETPOINT_FIELDS = {{
    {setpointCell(Setting::AcVoltage, ALL_PHASES), "SOUR:VOLTAC,", true},
    {setpointCell(Setting::DcVoltage, ALL_PHASES), "SOUR:VOLTDC,", true},
    {setpointCell(Setting::Current, ALL_PHASES), "SOUR:CURR,", true},
    {setpointCell(Setting::Frequency, ALL_PHASES), "SOUR:FREQ,", true},
    {setpointCell(Setting::Angle, ALL_PHASES), "SOUR:PHAS,", true},
    {setpointCell(Setting::PowerMax, ALL_PHASES), "SOUR:POWMAX,", true},
    {setpointCell(Setting::CurrentMax, ALL_PHASES), "SOUR:CURRMAX,", true},
    {setpointCell(Setting::CurrentTime, ALL_PHASES), "SOUR:CURRTIME,", true},
    {setpointCell(Setting::Gain, ALL_PHASES), "WAVE:GAIN,", true},
    {setpointCell(Setting::Gain, 1), "WAVE:GAIN1,", true},
    {setpointCell(Setting::Gain, 2), "WAVE:GAIN2,", true},
    {setpointCell(Setting::Gain, 3), "WAVE:GAIN3,", true},
    {setpointCell(Setting::AcVoltage, 1), "SOUR1:VOLTAC,", true},
    {setpointCell(Setting::AcVoltage, 2), "SOUR2:VOLTAC,", true},
    {setpointCell(Setting::AcVoltage, 3), "SOUR3:VOLTAC,", true},
    {setpointCell(Setting::DcVoltage, 1), "SOUR1:VOLTDC,", true},
    {setpointCell(Setting::DcVoltage, 2), "SOUR2:VOLTDC,", true},
    {setpointCell(Setting::DcVoltage, 3), "SOUR3:VOLTDC,", true},
    {setpointCell(Setting::Current, 1), "SOUR1:CURR,", true},
    {setpointCell(Setting::Current, 2), "SOUR2:CURR,", true},
    {setpointCell(Setting::Current, 3), "SOUR3:CURR,", true},
    {setpointCell(Setting::Angle, 1), "SOUR1:PHAS,", true},
    {setpointCell(Setting::Angle, 2), "SOUR2:PHAS,", true},
    {setpointCell(Setting::Angle, 3), "SOUR3:PHAS,", true},
}};

CheckedValue checkedSetpointValue(const QString& text) {
    // Group 1 takes digits and points with at least one digit among them; spaces and a unit may
    // follow. "230.0V" gives "230.0", while "-5", "1,5" and "." do not match. Static, so the
    // pattern is built once.
    static const QRegularExpression readBack(
        QStringLiteral("^([0-9.]*[0-9][0-9.]*) *[A-Za-z%\u00B0]*$"));
    if (text.trimmed().isEmpty())
        return {QString(), QStringLiteral("No value: type a number.")};
    const QRegularExpressionMatch m = readBack.match(text.trimmed());
    // The message quotes the text as typed, before trimming.
    if (!m.hasMatch())
        return {QString(), QStringLiteral("'%1' is no number: use digits and \".\" only.").arg(text)};
    return {m.captured(1), QString()};
}

// Adds the text unchanged, so a checked field's text must have gone through checkedSetpointValue()
// first: "SOUR1:CURR," and "2.5" give "SOUR1:CURR,2.5" and a line end.
QString setpointCommand(const SetpointField& field, const QString& text) {
    return QLatin1String(field.prefix) + text + QLatin1Char('\n');
}
