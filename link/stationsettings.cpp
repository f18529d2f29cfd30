/*
 * Reads, checks, edits and writes the INI file that holds a station's limits, safe state, switches
 * and names. Loading goes from checks on the file itself through a strict pass over its raw text
 * to the values, and what it cannot use comes back as settings carrying only the file and a fault.
 * Editing takes the other path: readStationTexts fetches the values as plain text without judging
 * them, stationFromTexts turns the edited texts into settings under the same limit and safe-state
 * checks as loading, and saveStationSettings writes them. One key table, indexed in step with
 * limitSlot, serves all of these.
 */
#include "stationsettings.h"

#include "atomicfile.h"
#include "filetrust.h"
#include "settingslocation.h"
#include "sourcegate.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace {

// A station file is a few lines; anything this long is something else.
constexpr qint64 MAX_FILE_BYTES = 64 * 1024;

// The order is shared: entry i names the field limitSlot returns for i and the text at limits[i]
// in StationTexts. A new limit needs an entry here and in limitSlot, and the loops that count to 6
// must grow with it.
const char* const LIMIT_KEYS[] = {"MaxVoltageAC", "MaxVoltageDC", "MaxCurrent",
                                  "MinFrequency", "MaxFrequency", "MaxPower"};

// The pointer leads into the limits passed in, so it is valid only as long as they are. The index
// is not checked and must be 0 to 5.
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

// No value means the text is neither, and an empty text counts as that too. The callers differ:
// loading refuses the file, readStationTexts keeps its default.
std::optional<bool> switchOf(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == "true" || t == "1" || t == "yes" || t == "on")
        return true;
    if (t == "false" || t == "0" || t == "no" || t == "off")
        return false;
    return std::nullopt;
}

// The sections and keys a station file may hold; anything else is taken
// for a mistake rather than passed over.
bool knownKey(const QString& section, const QString& key) {
    if (section == QLatin1String("Limits")) {
        for (const char* limit : LIMIT_KEYS)
            if (key == QLatin1String(limit))
                return true;
        return false;
    }
    if (section == QLatin1String("SafeState")) {
        // Allows Line1 to Line999 without leading zeros, so Line01 is unknown and no two accepted
        // keys can stand for the same number.
        static const QRegularExpression line(QStringLiteral("^Line[1-9][0-9]{0,2}$"));
        return key == QLatin1String("Guard") || key == QLatin1String("OnStop") ||
               line.match(key).hasMatch();
    }
    if (section == QLatin1String("Station"))
        return key == QLatin1String("Name");
    if (section == QLatin1String("Remote"))
        return key == QLatin1String("Listen");
    if (section == QLatin1String("History"))
        return key == QLatin1String("Server") || key == QLatin1String("Key");
    return false;
}

// Why Bytes are no station file in INI form; empty when they are one.
QString iniProblem(const QByteArray& bytes) {
    if (!QUtf8StringView(bytes).isValidUtf8())
        return QStringLiteral("not in INI format (not UTF-8 text)");
    QString section;
    int number = 0;
    for (const QByteArray& raw : bytes.split('\n')) {
        ++number;
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        // The cast matters where char is signed: the bytes of a UTF-8 letter such as é would be
        // negative there and pass for control bytes. Tabs are allowed.
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return QStringLiteral("line %1 holds a control byte").arg(number);
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) ||
            text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('['))) {
            if (!text.endsWith(QLatin1Char(']')))
                return QStringLiteral("line %1 is no section: '%2'").arg(number).arg(text);
            // Blanks inside the brackets are dropped, so "[ Limits ]" is Limits, but letter case
            // counts and "[limits]" is refused.
            section = text.mid(1, text.size() - 2).trimmed();
            if (section != QLatin1String("Limits") && section != QLatin1String("SafeState") &&
                section != QLatin1String("Station") && section != QLatin1String("Remote") &&
                section != QLatin1String("History"))
                return QStringLiteral("line %1: unknown section [%2]").arg(number).arg(section);
            continue;
        }
        // Covers both a line without '=' (-1) and one with nothing before it (0). Only the first
        // '=' splits, so a value may hold more of them.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return QStringLiteral("line %1 is not INI (key=value): '%2'").arg(number).arg(text);
        const QString key = text.left(equals).trimmed();
        if (section.isEmpty())
            return QStringLiteral("line %1: %2 stands outside any section").arg(number).arg(key);
        if (!knownKey(section, key))
            return QStringLiteral("line %1: unknown key %2 in [%3]").arg(number).arg(key, section);
    }
    return QString();
}

// Why the limits do not fit together; empty when they do.
QString limitsProblem(const StationLimits& limits) {
    // Equal bounds pass and one bound alone is never a misfit; a minimum of 60 with a maximum of
    // 50 is refused.
    if (limits.minFrequency && limits.maxFrequency && *limits.minFrequency > *limits.maxFrequency)
        return QStringLiteral("MinFrequency %1 is above MaxFrequency %2")
            .arg(QString::number(*limits.minFrequency), QString::number(*limits.maxFrequency));
    return QString();
}

// Why Lines cannot be the safe state under Limits; empty when they can.
// Each line must go out as it reads (printable ASCII) and only switch off
// or lower.
QString safeStateProblem(const QStringList& lines, const StationLimits& limits) {
    if (lines.isEmpty())
        return QStringLiteral("the safe state is empty: a station needs at least one line");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        QString why;
        // Must come before toLatin1() below, which cannot carry every character: after this check
        // each one becomes exactly one byte. An é is reported as U+00e9.
        for (const QChar c : line)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
                why = QStringLiteral("it holds U+%1, which cannot be sent as it reads")
                          .arg(c.unicode(), 4, 16, QLatin1Char('0'));
                break;
            }
        if (why.isEmpty())
            why = safeStateLineProblem(line.toLatin1(), limits);
        // The number counts the lines handed in, from 1, after the callers dropped blank ones, so
        // it can be lower than the N of the LineN key. Line and reason go in with one arg() call,
        // so a "%3" inside the line is not taken for a place marker.
        if (!why.isEmpty())
            return QStringLiteral("safe-state line %1 '%2': %3").arg(i + 1).arg(line, why);
    }
    return QString();
}

} // namespace

QString defaultStationFile() {
    return userConfigFolder() + QStringLiteral("/station.ini");
}

// A missing file is no fault: it gives the default settings with an empty error. Any refusal gives
// settings whose fault is set, with the same reason in the error, if one was asked for, after the
// file name.
StationSettings loadStationSettings(const QString& file, QString* error) {
    if (error)
        error->clear();
    const QFileInfo info(file);
    // exists() follows links, so a link whose target is gone looks missing. isSymLink() keeps it
    // from passing for "no station file", and it is refused below.
    if (file.isEmpty() || (!info.exists() && !info.isSymLink()))
        return StationSettings();
    // Starts from fresh settings, so nothing read before the refusal, such as half of the limits,
    // gets out.
    auto refuse = [&](const QString& why) {
        StationSettings refused;
        refused.file = file;
        refused.fault = why;
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, why);
        return refused;
    };
    if (!info.exists())
        return refuse(QStringLiteral("a link to nothing"));
    if (!info.isFile())
        return refuse(QStringLiteral("not a regular file"));
    if (const QString distrust = fileTrustProblem(file); !distrust.isEmpty())
        return refuse(distrust);
    if (info.size() > MAX_FILE_BYTES)
        return refuse(QStringLiteral("too large for a station file (%1 bytes)").arg(info.size()));
    QByteArray bytes;
    try {
        QFile in(file);
        openForReading(in);
        bytes = in.read(MAX_FILE_BYTES + 1);
        checkReadError(in);
    } catch (const FileError& e) {
        return refuse(QString::fromLocal8Bit(e.what()));
    }
    // Runs on the raw bytes before QSettings parses them, because a misspelt key would otherwise
    // just go unread and its limit would silently not apply.
    if (const QString notIni = iniProblem(bytes); !notIni.isEmpty())
        return refuse(notIni);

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
        // An empty value means the same as a missing key: no limit. A value of 0 is a limit.
        const QString text = textOf(ini.value(key)).trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            return refuse(QStringLiteral("[Limits] %1 is not a number: '%2'").arg(key, text));
        *limitSlot(s.limits, i) = v;
    }
    // Groups nest in QSettings: without this the next one would be read as Limits/SafeState.
    ini.endGroup();
    if (const QString misfit = limitsProblem(s.limits); !misfit.isEmpty())
        return refuse(QStringLiteral("[Limits] ") + misfit);

    ini.beginGroup(QStringLiteral("SafeState"));
    // Line1, Line2, ... by their number; none at all keeps the default.
    std::map<int, QString> numbered;
    // The map orders by number where the key names would sort as text, with Line10 before Line2.
    // iniProblem has let only Line1 to Line999 through, so the part after "Line" always converts.
    for (const QString& key : ini.childKeys())
        if (key.startsWith(QLatin1String("Line")))
            numbered[key.mid(4).toInt()] = textOf(ini.value(key)).trimmed();
    if (!numbered.empty()) {
        QStringList lines;
        for (const auto& [number, line] : numbered)
            if (!line.isEmpty())
                lines << line;
        s.safeStateLines = lines;
    }
    const struct {
        const char* key;
        bool* target;
    } switches[] = {{"Guard", &s.guard}, {"OnStop", &s.safeStateOnStop}};
    // A missing switch keeps its default, but one that is present and unreadable, even empty,
    // refuses the whole file.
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
    // Has to follow the limits, since the lines are judged against them. It runs for the default
    // lines too, when the file gives none of its own.
    if (const QString unsafe = safeStateProblem(s.safeStateLines, s.limits); !unsafe.isEmpty())
        return refuse(QStringLiteral("[SafeState] ") + unsafe);

    // Full paths work here because the group was closed above. A missing key gives an empty text.
    s.name = textOf(ini.value(QStringLiteral("Station/Name"))).trimmed();
    s.remoteListen = textOf(ini.value(QStringLiteral("Remote/Listen"))).trimmed();
    s.historyServer = textOf(ini.value(QStringLiteral("History/Server"))).trimmed();
    s.historyKeyFile = textOf(ini.value(QStringLiteral("History/Key"))).trimmed();
    return s;
}

// Throws FileError when the draft cannot be made. The fault and the file name inside the settings
// are not written.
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
        // The block ends the life of the QSettings object before the draft is read back.
        QSettings ini(draft, QSettings::IniFormat);
        StationLimits limits = s.limits;
        for (int i = 0; i < 6; ++i) {
            // Only limits that are set get a key; a missing one reads back as no limit. Twelve
            // significant digits keep 0.1 as "0.1".
            if (const auto& v = *limitSlot(limits, i))
                ini.setValue(QStringLiteral("Limits/%1").arg(QLatin1String(LIMIT_KEYS[i])),
                             QString::number(*v, 'g', 12));
        }
        // An empty Line1 keeps a station's choice of no lines at all.
        if (s.safeStateLines.isEmpty())
            ini.setValue(QStringLiteral("SafeState/Line1"), QString());
        // Numbers the lines afresh from 1, whatever keys they were loaded from.
        for (int n = 0; n < s.safeStateLines.size(); ++n)
            ini.setValue(QStringLiteral("SafeState/Line%1").arg(n + 1), s.safeStateLines[n]);
        ini.setValue(QStringLiteral("SafeState/Guard"), s.guard);
        ini.setValue(QStringLiteral("SafeState/OnStop"), s.safeStateOnStop);
        if (!s.name.isEmpty())
            ini.setValue(QStringLiteral("Station/Name"), s.name);
        if (!s.remoteListen.isEmpty())
            ini.setValue(QStringLiteral("Remote/Listen"), s.remoteListen);
        if (!s.historyServer.isEmpty())
            ini.setValue(QStringLiteral("History/Server"), s.historyServer);
        if (!s.historyKeyFile.isEmpty())
            ini.setValue(QStringLiteral("History/Key"), s.historyKeyFile);
        // Values are held in memory until written, so the status says something about the draft
        // only after sync().
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw FileError(
                QStringLiteral("Cannot write '%1'").arg(file).toLocal8Bit().toStdString());
    }
    QFile in(draft);
    openForReading(in);
    const QByteArray content = in.readAll();
    checkReadError(in);
    // The first step that touches the station file: a failure before it leaves the old content as
    // it was.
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

// Judges nothing, so a file that loadStationSettings refuses, say for a limit of "abc", can still
// be shown as it reads and mended. Without a file the texts keep their defaults.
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
    // Tells a file without line keys, where the default text stays, from one whose lines are
    // blank, where the text becomes empty.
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
    texts.remoteListen = textOf(ini.value(QStringLiteral("Remote/Listen"))).trimmed();
    texts.historyServer = textOf(ini.value(QStringLiteral("History/Server"))).trimmed();
    texts.historyKeyFile = textOf(ini.value(QStringLiteral("History/Key"))).trimmed();
    return texts;
}

// Works on a copy and assigns it only at the end, so when a message is returned the settings are
// unchanged. Members without a text, such as the file name, carry over. Nothing is written to disk
// here.
QString stationFromTexts(const StationTexts& texts, StationSettings& settings) {
    StationSettings s = settings;
    for (int i = 0; i < 6; ++i) {
        const QString text = texts.limits.value(i).trimmed();
        std::optional<double>& slot = *limitSlot(s.limits, i);
        // Cleared first, so that emptying a field removes the limit the settings held before.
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
    if (const QString misfit = limitsProblem(s.limits); !misfit.isEmpty())
        return misfit;
    QStringList lines;
    for (const QString& line : texts.safeStateLines.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // Judged against the limits just entered, not the old ones, so lowering a limit can get an
    // untouched setpoint line refused.
    if (const QString unsafe = safeStateProblem(lines, s.limits); !unsafe.isEmpty())
        return unsafe;
    s.safeStateLines = lines;
    s.guard = texts.guard;
    s.safeStateOnStop = texts.safeStateOnStop;
    s.name = texts.name.trimmed();
    s.remoteListen = texts.remoteListen.trimmed();
    s.historyServer = texts.historyServer.trimmed();
    s.historyKeyFile = texts.historyKeyFile.trimmed();
    // The texts passed the checks, so an earlier fault no longer holds. A SourceGate on these
    // settings reads them at every check and follows from the assignment on.
    s.fault.clear();
    settings = s;
    return QString();
}
