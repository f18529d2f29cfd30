// What a test station allows and how it makes the source safe.
//
// A station file (Qt's INI format) sets the limits no setpoint may cross,
// the command lines that put the source in its safe state, and the name the
// station's runs are recorded under. No file means no limits, as before
// stations had settings.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct StationLimits {
    std::optional<double> maxVoltageAC;
    std::optional<double> maxVoltageDC;
    std::optional<double> maxCurrent;
    std::optional<double> minFrequency;
    std::optional<double> maxFrequency;
    std::optional<double> maxPower;

    bool any() const {
        return maxVoltageAC || maxVoltageDC || maxCurrent || minFrequency || maxFrequency ||
               maxPower;
    }
};

struct StationSettings {
    StationLimits limits;
    // Sent in order when a run is interrupted: [SafeState] Line1, Line2, ...
    QStringList safeStateLines{QStringLiteral("OUTP,0")};
    // A guard process sends the safe state when the program dies mid-run.
    bool guard = true;
    // The test window's Stop counts as an interruption.
    bool safeStateOnStop = false;
    // Empty in the file means the host name.
    QString name;
    // [History] Server: the shared history's PostgreSQL address (a libpq
    // URI); empty: the station keeps its history alone. [History] Key: the
    // station's signing key file; empty: the per-user default.
    QString historyServer;
    QString historyKeyFile;
    // The file these came from; empty when none was read.
    QString file;
};

// $XDG_CONFIG_HOME/tez-control/station.ini.
QString defaultStationFile();

// Reads File. A missing file gives the defaults (no limits). A key that is
// present but not a number makes the whole file unusable: Error says which
// key and why, and the defaults are returned, so callers that must not run
// without the limits can refuse.
StationSettings loadStationSettings(const QString& file, QString* error = nullptr);

// Writes through the atomic writer; throws FileError on failure.
void saveStationSettings(const QString& file, const StationSettings& settings);

// The name runs are recorded under: the file's, else the host name.
QString stationDisplayName(const StationSettings& settings);

// The station file as the Station dialog shows it: each value as written,
// so a value the program refused can be seen and corrected.
struct StationTexts {
    // MaxVoltageAC, MaxVoltageDC, MaxCurrent, MinFrequency, MaxFrequency,
    // MaxPower, in this order; empty: no limit.
    QStringList limits{QString(), QString(), QString(), QString(), QString(), QString()};
    // One command line per line.
    QString safeStateLines = QStringLiteral("OUTP,0");
    bool guard = true;
    bool safeStateOnStop = false;
    QString name;
};

// The limit keys in the order of StationTexts::limits.
QStringList stationLimitKeys();

// The texts File holds; the defaults where it holds none. A switch that is
// neither true nor false shows its default.
StationTexts readStationTexts(const QString& file);

// Settings from Texts, by the rules the file is read by (a limit is a
// number of at least 0), and a minimum frequency not above the maximum.
// Returns the first fault ("MaxCurrent is not a number: '4,5'") and leaves
// Settings as it was; empty when all is well.
QString stationFromTexts(const StationTexts& texts, StationSettings& settings);
