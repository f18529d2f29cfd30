/*
 * Chooses the settings file for a run and saves back to it, falling back to the per-user file.
 * locate() prefers a trusted file in the current folder and remembers the choice in file_, which
 * save() uses and may change. save() fills the record, skips an identical file, then tries file_
 * and after it the per-user file. Trust is checked both when choosing and again just before
 * writing.
 */
#include "settingslocation.h"

#include "atomicfile.h"
#include "filetrust.h"
#include "guard.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <sys/stat.h>

namespace {
bool holdsExactly(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    try {
        openForReading(f);
    } catch (const FileError&) {
        // An unreadable file counts as different, so save() goes on to try a write.
        return false;
    }
    return f.readAll() == bytes;
}

} // namespace

QString userConfigFolder() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/tez-control");
}

QString userDataFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/tez-control");
}

QString userSettingsFile() {
    return userConfigFolder() + QLatin1Char('/') + QLatin1String(SETTINGS_FILE_NAME);
}

QString settingsFileFor(const QString& folder, QString* ignored) {
    const QString here = QDir(folder).absoluteFilePath(QLatin1String(SETTINGS_FILE_NAME));
    // A dangling link is read as no file, as before.
    if (!QFileInfo::exists(here))
        return userSettingsFile();
    if (fileTrustProblem(here).isEmpty())
        return here;
    if (ignored)
        *ignored = QStringLiteral("%1 is ignored: it belongs to someone else or others can "
                                  "change it; using %2")
                       .arg(here, userSettingsFile());
    return userSettingsFile();
}

QString SettingsLocation::locate() {
    // settingsFileFor() sets the note only when it passes a file over, so an old one must be
    // cleared first.
    ignored_.clear();
    file_ = settingsFileFor(QDir::currentPath(), &ignored_);
    return file_;
}

void SettingsLocation::save(ConnectionSettings& settings, const SettingsWriter& writer) {
    if (file_.isEmpty())
        locate();
    // Throws on a port that is no integer, before any file is touched and even after a failure was
    // already reported. It also fills the record compared next.
    fillSettingsRecord(settings);
    // The whole file is compared: one with two 40-byte records differs even if its last record
    // matches, and is rewritten as a single record.
    if (holdsExactly(file_, encodeSettingsRecord(settings.record)))
        return;
    const SettingsWriter write = writer ? writer : SettingsWriter(saveSettingsFile);
    const QString fallback = userSettingsFile();
    auto tryWrite = [&write, &fallback, &settings](const QString& file, QString& reason) {
        // Trusted when it was read does not make it so now: it may have been
        // swapped for someone else's link or file since.
        const QByteArray path = QFile::encodeName(file);
        struct stat entry {};
        // lstat() looks at the entry itself, so a dangling link is checked too. Where there is no
        // entry the check is skipped and the file can be created. The per-user file is not
        // checked.
        if (file != fallback && ::lstat(path.constData(), &entry) == 0 &&
            !fileTrustProblem(file).isEmpty()) {
            reason = QStringLiteral("it was replaced after it was read: it belongs to someone "
                                    "else now or others can change it");
            return false;
        }
        try {
            // A failure to make the folder is not tested here; it shows when the write fails.
            if (file == fallback)
                QDir().mkpath(userConfigFolder());
            write(file, settings);
            return true;
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
            return false;
        }
    };
    QString reason;
    if (tryWrite(file_, reason))
        return;
    // Copied because file_ may change below, while the message must name the file that failed.
    const QString unwritable = file_;
    QString fallbackReason;
    // When the per-user file itself was the one that failed, it is not tried twice.
    const bool savedElsewhere = unwritable != fallback && tryWrite(fallback, fallbackReason);
    if (savedElsewhere)
        file_ = fallback;
    // Comes after the switch of file_, so a quiet save still moves the run to the per-user file.
    if (failureReported_)
        return;
    // Set before the throw below, so that failure also counts as the run's one report.
    failureReported_ = true;
    QString message =
        QStringLiteral("The settings cannot be saved to %1 (%2).").arg(unwritable, reason);
    if (savedElsewhere) {
        // The run goes on normally: a note, not a failure of the caller.
        tezReportError(message + QStringLiteral("\nThey were saved to %1 instead, which is read "
                                                "when the current folder holds no %2.")
                                     .arg(fallback, QLatin1String(SETTINGS_FILE_NAME)));
        return;
    }
    if (unwritable != fallback)
        message += QStringLiteral("\nNor to %1 (%2).").arg(fallback, fallbackReason);
    throw std::runtime_error(message.toStdString());
}
