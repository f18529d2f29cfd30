/*
 * Checks what was typed into a setpoint field and joins the number to the profile's command
 * prefix.
 */
#include "setpointcommands.h"

#include "sourceprofile.h"

#include <QRegularExpression>

CheckedValue checkedSetpointValue(const QString& text) {
    // At least one digit is required and only the number is captured: "230.0V" gives "230.0",
    // while ".", "-5", "230,0" and "1e3" are refused.
    static const QRegularExpression readBack(
        QStringLiteral("^([0-9.]*[0-9][0-9.]*) *[A-Za-z%\u00B0]*$"));
    if (text.trimmed().isEmpty())
        return {QString(), QStringLiteral("No value: type a number.")};
    const QRegularExpressionMatch m = readBack.match(text.trimmed());
    if (!m.hasMatch())
        return {QString(),
                QStringLiteral("'%1' is no number: use digits and \".\" only.").arg(text)};
    return {m.captured(1), QString()};
}

QString setpointCommand(const SourceProfile& profile, ValueRef setting, const QString& value) {
    return profile.setpointPrefix(setting) + value + QLatin1Char('\n');
}
