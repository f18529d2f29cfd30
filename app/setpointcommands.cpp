#include "setpointcommands.h"

#include "pollingcycle.h"

const std::array<TSetpointField, 24> SETPOINT_FIELDS = {{
    {"Edit14", "SOUR:VOLTAC,", true},   {"Edit18", "SOUR:VOLTDC,", true},
    {"Edit15", "SOUR:CURR,", true},     {"Edit17", "SOUR:FREQ,", true},
    {"Edit22", "SOUR:PHAS,", true},     {"Edit16", "SOUR:POWMAX,", true},
    {"Edit21", "SOUR:CURRMAX,", true},  {"Edit23", "SOUR:CURRTIME,", true},
    {"Edit10", "WAVE:GAIN,", true},     {"Edit11", "WAVE:GAIN1,", true},
    {"Edit12", "WAVE:GAIN2,", true},    {"Edit13", "WAVE:GAIN3,", true},
    {"Edit38", "SOUR1:VOLTAC,", false}, {"Edit39", "SOUR2:VOLTAC,", false},
    {"Edit40", "SOUR3:VOLTAC,", false}, {"Edit41", "SOUR1:VOLTDC,", false},
    {"Edit42", "SOUR2:VOLTDC,", false}, {"Edit43", "SOUR3:VOLTDC,", false},
    {"Edit44", "SOUR1:CURR,", false},   {"Edit45", "SOUR2:CURR,", false},
    {"Edit46", "SOUR3:CURR,", false},   {"Edit50", "SOUR1:PHAS,", false},
    {"Edit51", "SOUR2:PHAS,", false},   {"Edit52", "SOUR3:PHAS,", false},
}};

QString CheckedSetpointText(const QString& Text) {
    for (const QChar C : Text)
        if (!((C >= QLatin1Char('0') && C <= QLatin1Char('9')) || C == QLatin1Char('.')))
            return QString();
    return Text;
}

QString SetpointCommand(const TSetpointField& Field, const QString& Text) {
    return QLatin1String(Field.Prefix) + Text + QLatin1Char('\n');
}

void QueueCommand(const QString& Command) {
    TIME_CMD = Command;
    DO_TIME_CMD = true;
}
