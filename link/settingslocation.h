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

// The file the settings were read from and are saved to; empty until
// locateSettingsFile ran.
extern QString SETTINGS_FILE;

// $XDG_CONFIG_HOME/tez-control, else ~/.config/tez-control.
QString userConfigFolder();
QString userSettingsFile();
// Folder/TEZCON.cfg when it exists, else the per-user file.
QString settingsFileFor(const QString& folder);
// Sets SETTINGS_FILE for the current folder and returns it.
QString locateSettingsFile();

// Writes the settings to the file named (INI_SAVE).
using SettingsWriter = std::function<void(const QString& file)>;

// Saves the settings to SETTINGS_FILE with Write. Nothing is written when
// the file holds exactly these settings already, so an unchanged read-only
// installation is not written at every end. When the file cannot be written
// the settings go to the per-user file, which then serves for the rest of
// the run, and one message naming both files is reported. Raises
// std::runtime_error when no file can be written, once per run: later
// failures of the same run are quiet.
void saveSettings(const SettingsWriter& write);
void saveSettings();

// SETTINGS_FILE and the once-per-run message back to program start (tests).
void resetSettingsLocation();
