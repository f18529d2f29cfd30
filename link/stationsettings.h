// What a test station allows and how it makes the source safe.
//
// A station file (Qt's INI format) sets the limits no setpoint may cross,
// the command lines that put the source in its safe state, and the name the
// station's runs are recorded under. No file means no limits, as before
// stations had settings; a file that is there but cannot be used fails
// closed: it is named as the fault, and the gate to the source lets only
// queries and what switches off or lowers through until it is mended.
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
    // [Remote] Listen=: where scripts reach the program's SCPI server
    // ("[ADDR:]PORT", loopback only); empty: no server. Checked when the
    // server starts, so a wrong one never costs the station its limits.
    QString remoteListen;
    // [History] Server: the shared history's PostgreSQL address (a libpq
    // URI); empty: the station keeps its history alone. [History] Key: the
    // station's signing key file; empty: the per-user default.
    QString historyServer;
    QString historyKeyFile;
    // The file these came from; empty when none was read.
    QString file;
    // Why File could not be used ("[Limits] MaxCurrent is not a number:
    // '5A'"); empty when it could. The rest is then the defaults.
    QString fault;
};

// $XDG_CONFIG_HOME/tez-control/station.ini.
QString defaultStationFile();

// Reads File. A missing file gives the defaults (no limits). The whole file
// is refused when it is not INI text, holds a section or key the program
// does not know (a misspelt limit would be no limit), a value that does not
// read (a limit that is no number of at least 0, a switch that is neither
// true nor false), a safe state that is empty or holds a line that does
// more than switch off or lower (safeStateLineProblem), or when someone
// else could have written it (fileTrustProblem). Then Error ("File: why")
// and the result's fault say why, and the rest is the defaults.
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
    // [Remote] Listen and [History] Server and Key, kept as they stand (the
    // dialog does not show them).
    QString remoteListen;
    QString historyServer;
    QString historyKeyFile;
};

// The limit keys in the order of StationTexts::limits.
QStringList stationLimitKeys();

// The texts File holds; the defaults where it holds none. A switch that is
// neither true nor false shows its default.
StationTexts readStationTexts(const QString& file);

// Settings from Texts, by the rules the file is read by (a limit is a
// number of at least 0, a minimum frequency not above the maximum, a safe
// state of at least one line, each one that switches off or lowers).
// Returns the first fault ("MaxCurrent is not a number: '4,5'") and leaves
// Settings as it was; empty when all is well.
QString stationFromTexts(const StationTexts& texts, StationSettings& settings);
