/*
 * Checks setpoint commands against the station's limits before they are sent. A wire line is split
 * into commands, each is parsed into a quantity and a value, and the value is compared with the
 * limits its quantity's table row points to. The first breach refuses the whole line, and an empty
 * string means it may go. Nothing is kept between calls except the compiled patterns.
 */
#include "setpointlimits.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// The source's setpoint commands, "SOUR[n]:<key>,<value>", and what each
// sets. The current limit (IMax) is held to MaxCurrent like the current
// itself; the power limit (PMax) is the only power setpoint the source has.
struct SetpointKey {
    const char* key;
    SetpointQuantity quantity;
};
const SetpointKey SETPOINT_KEYS[] = {
    {"VOLTAC", SetpointQuantity::VoltageAC}, {"VOLTDC", SetpointQuantity::VoltageDC},
    {"CURR", SetpointQuantity::Current},     {"CURRMAX", SetpointQuantity::Current},
    {"FREQ", SetpointQuantity::Frequency},   {"POWMAX", SetpointQuantity::Power},
};

using Limit = std::optional<double> StationLimits::*;

// Ties a quantity to its limits through member pointers, so one check serves all rows. A null min
// means the quantity has no lower limit at all, unlike an empty optional, which means the station
// left it unset.
struct LimitRule {
    SetpointQuantity quantity;
    const char* unit;
    const char* maxKey;
    Limit max;
    const char* minKey;
    Limit min;
};
const LimitRule LIMIT_RULES[] = {
    {SetpointQuantity::VoltageAC, "V", "MaxVoltageAC", &StationLimits::maxVoltageAC, nullptr,
     nullptr},
    {SetpointQuantity::VoltageDC, "V", "MaxVoltageDC", &StationLimits::maxVoltageDC, nullptr,
     nullptr},
    {SetpointQuantity::Current, "A", "MaxCurrent", &StationLimits::maxCurrent, nullptr, nullptr},
    {SetpointQuantity::Frequency, "Hz", "MaxFrequency", &StationLimits::maxFrequency,
     "MinFrequency", &StationLimits::minFrequency},
    {SetpointQuantity::Power, "W", "MaxPower", &StationLimits::maxPower, nullptr, nullptr},
};

// Each quantity has a row in the table, so the fallback only gives the function something to
// return; a new quantity needs its own row or it would be held to the AC voltage limit.
const LimitRule& ruleFor(SetpointQuantity quantity) {
    for (const LimitRule& rule : LIMIT_RULES)
        if (rule.quantity == quantity)
            return rule;
    return LIMIT_RULES[0];
}

// A plain decimal number, optionally followed by the quantity's unit.
std::optional<double> numberIn(const QString& value, const char* unit) {
    // The whole value must fit: "230.0V" splits into 230.0 and V, while "0x10" and "1,5" do not
    // match.
    static const QRegularExpression form(
        QStringLiteral("^([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?) *([A-Za-z]*)$"));
    const QRegularExpressionMatch m = form.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const QString suffix = m.captured(2);
    // Prefixed units are turned down, not scaled: "1kV" read as 1 would slip under a 250 V limit.
    if (!suffix.isEmpty() && suffix.compare(QLatin1String(unit), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A well-formed number can still be too large for a double, as 1e999 is, so the form alone is
    // not enough.
    bool ok = false;
    const double number = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QString limitText(const char* key, double limit, const char* unit, const StationSettings& station) {
    QString text =
        QStringLiteral("the station's %1 %2 %3")
            .arg(QLatin1String(key), QString::number(limit, 'g', 12), QLatin1String(unit));
    if (!station.file.isEmpty())
        text += QStringLiteral(" (%1)").arg(station.file);
    return text;
}

} // namespace

std::optional<SetpointCommand> parseSetpointCommand(const QString& command) {
    const QString text = command.trimmed();
    // The value follows the first comma; a blank separates it as well.
    const int comma = text.indexOf(QLatin1Char(','));
    QString head = (comma < 0 ? text : text.left(comma)).trimmed();
    QString value = comma < 0 ? QString() : text.mid(comma + 1);
    static const QRegularExpression blank(QStringLiteral("\\s"));
    // With "SOUR:VOLTAC 230" the head gives up 230 as the value. With "SOUR:VOLTAC 230,5" the part
    // after the comma is joined back on, giving "230,5", which the number check then refuses
    // instead of seeing only half of it.
    if (const int at = head.indexOf(blank); at >= 0) {
        value = head.mid(at + 1) + (comma < 0 ? QString() : QLatin1Char(',') + value);
        head = head.left(at);
    }
    head = head.toUpper();
    if (head.startsWith(QLatin1Char(':')))
        head.remove(0, 1);
    // Letters must run to the end of the head, so the query "SOUR:VOLTAC?" does not match and is
    // no setpoint.
    static const QRegularExpression sourceHead(QStringLiteral("^SOUR[0-9]*:([A-Z]+)$"));
    const QRegularExpressionMatch m = sourceHead.match(head);
    if (!m.hasMatch())
        return std::nullopt;
    const QString key = m.captured(1);
    // Keys are compared whole, which keeps CURRMAX apart from CURR.
    for (const SetpointKey& k : SETPOINT_KEYS) {
        if (key != QLatin1String(k.key))
            continue;
        // The text keeps its original letter case for the refusal message. The value is not
        // checked here and may be empty.
        return SetpointCommand{k.quantity, text, value.trimmed()};
    }
    return std::nullopt;
}

QString setpointLimitBreach(SetpointQuantity quantity, const QString& value,
                            const StationSettings& station) {
    const LimitRule& rule = ruleFor(quantity);
    const std::optional<double>& max = station.limits.*rule.max;
    // Plain values rather than a second optional: g++ -O2 takes a copied
    // empty optional for an uninitialised read.
    const bool hasMin = rule.min && (station.limits.*rule.min).has_value();
    const double min = hasMin ? *(station.limits.*rule.min) : 0.0;
    // Without a limit the value is not even read, so text that is no number passes too.
    if (!max && !hasMin)
        return QString();
    const auto number = numberIn(value, rule.unit);
    if (!number) {
        // At least one limit is set at this point, so when max is absent min holds a real limit.
        const QString limit = max ? limitText(rule.maxKey, *max, rule.unit, station)
                                  : limitText(rule.minKey, min, rule.unit, station);
        return QStringLiteral("'%1' is no plain number, so %2 cannot be checked").arg(value, limit);
    }
    // A negative voltage, current or power is as far from zero as its size.
    const double checked = quantity == SetpointQuantity::Frequency ? *number : std::fabs(*number);
    // A value equal to a limit passes, here and for the minimum.
    if (max && checked > *max)
        return QStringLiteral("above ") + limitText(rule.maxKey, *max, rule.unit, station);
    if (hasMin && checked < min)
        return QStringLiteral("below ") + limitText(rule.minKey, min, rule.unit, station);
    return QString();
}

QString setpointLimitRefusal(const QString& commandLine, const StationSettings& station) {
    if (!station.limits.any())
        return QString();
    // A source that takes ";" between commands as SCPI does must not find a
    // setpoint behind one either.
    static const QRegularExpression separator(QStringLiteral("[\\r\\n;]"));
    // With MaxCurrent 5, "SOUR:VOLTAC,230;SOUR:CURR,9" is refused for its second command, although
    // the first may be allowed. Skipping empty parts keeps a CR LF end from yielding blank
    // commands.
    for (const QString& command : commandLine.split(separator, Qt::SkipEmptyParts)) {
        const auto setpoint = parseSetpointCommand(command);
        if (!setpoint)
            continue;
        const QString breach = setpointLimitBreach(setpoint->quantity, setpoint->value, station);
        if (!breach.isEmpty())
            return QStringLiteral("%1 refused: %2").arg(setpoint->text, breach);
    }
    return QString();
}
