// Where the settings file TEZCON.cfg is read and saved.
//
// Installations that keep TEZCON.cfg in the folder the program is started
// from keep working: a file there is used. Otherwise the file is the
// per-user one, $XDG_CONFIG_HOME/tez-control/TEZCON.cfg (~/.config when the
// variable is unset or not an absolute path). Settings are saved where they
// were read, so a new file goes to the per-user folder.
#pragma once

#include <QString>

#include <functional>

inline constexpr const char* SETTINGS_FILE_NAME = "TEZCON.cfg";

struct ConnectionSettings;

// $XDG_CONFIG_HOME/tez-control, else ~/.config/tez-control.
QString userConfigFolder();
// $XDG_DATA_HOME/tez-control, else ~/.local/share/tez-control: the reports
// and the run history. As the XDG rules say, a relative XDG_DATA_HOME (or
// XDG_CONFIG_HOME above) is ignored.
QString userDataFolder();
QString userSettingsFile();
// Folder/TEZCON.cfg when it exists and can be trusted, else the per-user
// file. A file there that the user does not own (the link or its target), or
// that others can write, may have been planted in a shared folder to
// redirect the connection: it is passed over, and Ignored (when given) says so.
QString settingsFileFor(const QString& folder, QString* ignored = nullptr);

// Writes the settings to the file named (saveSettingsFile).
using SettingsWriter = std::function<void(const QString& file, ConnectionSettings& settings)>;

// The file the settings were read from and are saved to, for one run.
class SettingsLocation {
public:
    // Empty until locate() ran or a file was set.
    const QString& file() const { return file_; }
    void setFile(const QString& file) { file_ = file; }
    // The file for the current folder, which becomes this run's.
    QString locate();
    // Why the current folder's file was passed over by locate(); empty when
    // it was not.
    const QString& ignoredNote() const { return ignored_; }

    // Saves Settings to the file with Write (default: saveSettingsFile).
    // Nothing is written when the file holds exactly these settings
    // already, so an unchanged read-only installation is not written at
    // every end. When the file cannot be written the settings go to the
    // per-user file, which then serves for the rest of the run, and one
    // message naming both files is reported. Raises std::runtime_error when
    // no file can be written, once per run: later failures of the same run
    // are quiet.
    void save(ConnectionSettings& settings, const SettingsWriter& write = {});

private:
    QString file_;
    QString ignored_;
    bool failureReported_ = false;
};
