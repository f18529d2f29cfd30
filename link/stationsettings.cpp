#include "stationsettings.h"

#include "atomicfile.h"
#include "settingslocation.h"

#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cmath>

namespace {

const char* const LIMIT_KEYS[] = {"MaxVoltageAC", "MaxVoltageDC", "MaxCurrent",
                                  "MinFrequency", "MaxFrequency", "MaxPower"};

std::optional<double>* limitSlot(StationLimits& limits, int index) {
    std::optional<double>* fields[] = {&limits.maxVoltageAC, &limits.maxVoltageDC,
                                      &limits.maxCurrent,   &limits.minFrequency,
                                      &limits.maxFrequency, &limits.maxPower};
    return fields[index];
}

// QSettings hands an unquoted value with commas back as a list; the text
// the user wrote is that list joined again.
QString textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

std::optional<bool> switchOf(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == "true" || t == "1" || t == "yes" || t == "on")
        return true;
    if (t == "false" || t == "0" || t == "no" || t == "off")
        return false;
    return std::nullopt;
}

} // namespace

QString defaultStationFile() {
    return userConfigFolder() + QStringLiteral("/station.ini");
}

StationSettings loadStationSettings(const QString& file, QString* error) {
    StationSettings defaults;
    if (error)
        error->clear();
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return defaults;
    auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, why);
        return defaults;
    };
    if (!info.isFile())
        return refuse(QStringLiteral("not a regular file"));
    if (!info.isReadable())
        return refuse(QStringLiteral("cannot be read"));

    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return refuse(QStringLiteral("not in INI format"));

    StationSettings s;
    s.file = file;
    ini.beginGroup(QStringLiteral("Limits"));
    for (int i = 0; i < 6; ++i) {
        const QString key = QLatin1String(LIMIT_KEYS[i]);
        if (!ini.contains(key))
            continue;
        const QString text = textOf(ini.value(key)).trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            return refuse(QStringLiteral("[Limits] %1 is not a number: '%2'").arg(key, text));
        *limitSlot(s.limits, i) = v;
    }
    ini.endGroup();

    ini.beginGroup(QStringLiteral("SafeState"));
    // Line1, Line2, ... in order; none at all keeps the default.
    QStringList lines;
    bool anyLine = false;
    for (int n = 1; ini.contains(QStringLiteral("Line%1").arg(n)); ++n) {
        anyLine = true;
        const QString t = textOf(ini.value(QStringLiteral("Line%1").arg(n))).trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    if (anyLine)
        s.safeStateLines = lines;
    const struct {
        const char* key;
        bool* target;
    } switches[] = {{"Guard", &s.guard}, {"OnStop", &s.safeStateOnStop}};
    for (const auto& sw : switches) {
        const QString key = QLatin1String(sw.key);
        if (!ini.contains(key))
            continue;
        const QString text = textOf(ini.value(key));
        const auto value = switchOf(text);
        if (!value)
            return refuse(
                QStringLiteral("[SafeState] %1 is neither true nor false: '%2'").arg(key, text));
        *sw.target = *value;
    }
    ini.endGroup();

    s.name = textOf(ini.value(QStringLiteral("Station/Name"))).trimmed();
    s.historyServer = textOf(ini.value(QStringLiteral("History/Server"))).trimmed();
    s.historyKeyFile = textOf(ini.value(QStringLiteral("History/Key"))).trimmed();
    return s;
}

void saveStationSettings(const QString& file, const StationSettings& s) {
    // QSettings writes in place; the INI text is made in a scratch file and
    // then replaces the station file through the atomic writer.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw FileError(QStringLiteral("Cannot write '%1': no temporary folder")
                            .arg(file)
                            .toLocal8Bit()
                            .toStdString());
    const QString draft = scratch.filePath(QStringLiteral("station.ini"));
    {
        QSettings ini(draft, QSettings::IniFormat);
        StationLimits limits = s.limits;
        for (int i = 0; i < 6; ++i) {
            if (const auto& v = *limitSlot(limits, i))
                ini.setValue(QStringLiteral("Limits/%1").arg(QLatin1String(LIMIT_KEYS[i])),
                             QString::number(*v, 'g', 12));
        }
        // An empty Line1 keeps a station's choice of no lines at all.
        if (s.safeStateLines.isEmpty())
            ini.setValue(QStringLiteral("SafeState/Line1"), QString());
        for (int n = 0; n < s.safeStateLines.size(); ++n)
            ini.setValue(QStringLiteral("SafeState/Line%1").arg(n + 1), s.safeStateLines[n]);
        ini.setValue(QStringLiteral("SafeState/Guard"), s.guard);
        ini.setValue(QStringLiteral("SafeState/OnStop"), s.safeStateOnStop);
        if (!s.name.isEmpty())
            ini.setValue(QStringLiteral("Station/Name"), s.name);
        if (!s.historyServer.isEmpty())
            ini.setValue(QStringLiteral("History/Server"), s.historyServer);
        if (!s.historyKeyFile.isEmpty())
            ini.setValue(QStringLiteral("History/Key"), s.historyKeyFile);
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw FileError(
                QStringLiteral("Cannot write '%1'").arg(file).toLocal8Bit().toStdString());
    }
    QFile in(draft);
    openForReading(in);
    const QByteArray content = in.readAll();
    checkReadError(in);
    writeFileAtomically(file, content);
}

QString stationDisplayName(const StationSettings& settings) {
    return settings.name.isEmpty() ? QSysInfo::machineHostName() : settings.name;
}

QStringList stationLimitKeys() {
    QStringList keys;
    for (const char* key : LIMIT_KEYS)
        keys << QLatin1String(key);
    return keys;
}

StationTexts readStationTexts(const QString& file) {
    StationTexts texts;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return texts;
    QSettings ini(file, QSettings::IniFormat);
    for (int i = 0; i < 6; ++i)
        texts.limits[i] =
            textOf(ini.value(QStringLiteral("Limits/%1").arg(QLatin1String(LIMIT_KEYS[i]))))
                .trimmed();
    QStringList lines;
    bool anyLine = false;
    for (int n = 1; ini.contains(QStringLiteral("SafeState/Line%1").arg(n)); ++n) {
        anyLine = true;
        lines << textOf(ini.value(QStringLiteral("SafeState/Line%1").arg(n))).trimmed();
    }
    if (anyLine) {
        lines.removeAll(QString());
        texts.safeStateLines = lines.join(QLatin1Char('\n'));
    }
    texts.guard =
        switchOf(textOf(ini.value(QStringLiteral("SafeState/Guard")))).value_or(texts.guard);
    texts.safeStateOnStop = switchOf(textOf(ini.value(QStringLiteral("SafeState/OnStop"))))
                                .value_or(texts.safeStateOnStop);
    texts.name = textOf(ini.value(QStringLiteral("Station/Name"))).trimmed();
    return texts;
}

QString stationFromTexts(const StationTexts& texts, StationSettings& settings) {
    StationSettings s = settings;
    for (int i = 0; i < 6; ++i) {
        const QString text = texts.limits.value(i).trimmed();
        std::optional<double>& slot = *limitSlot(s.limits, i);
        slot.reset();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            return QStringLiteral("%1 is not a number of at least 0: '%2'")
                .arg(QLatin1String(LIMIT_KEYS[i]), text);
        slot = v;
    }
    if (s.limits.minFrequency && s.limits.maxFrequency &&
        *s.limits.minFrequency > *s.limits.maxFrequency)
        return QStringLiteral("MinFrequency %1 is above MaxFrequency %2")
            .arg(QString::number(*s.limits.minFrequency), QString::number(*s.limits.maxFrequency));
    QStringList lines;
    for (const QString& line : texts.safeStateLines.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    s.safeStateLines = lines;
    s.guard = texts.guard;
    s.safeStateOnStop = texts.safeStateOnStop;
    s.name = texts.name.trimmed();
    settings = s;
    return QString();
}
