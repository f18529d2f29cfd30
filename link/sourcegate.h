// The gate every line bound for the source passes, after encoding, whatever
// sent it: the links to the source hand it each line before a byte goes.
//
// Without a station limit everything passes, as before stations had
// settings. While any limit is set the gate is an allowlist over the bytes
// as the source reads them (up to its LF, one CR before it dropped, blanks
// around it trimmed, letter case ignored): a line goes out only when every
// command in it is a query, a setpoint within the limits, a switch, or
// another command known not to raise an output beyond a limit. A control
// byte other than the line end, a byte outside printable ASCII, an unknown
// command and anything that sets the output from the source's memory
// ("*RCL", "*RST", "DFLT", "EEPRESET") are refused.
//
// The sequence commands are judged by what they make the source do: the
// gate follows the values the source holds for the next step ("SEQ:VAL1",
// "SEQ:VAL3") and the steps of the sequence downloaded through it, so a
// step ("SEQ:NEW", "SEQ:SET") is let through only when the value it takes
// is known and within the limits, and "SEQ:GO" only for a sequence whose
// every step came through here (not one loaded from the source's memory).
//
// A station file that could not be used (StationSettings::fault) lets only
// queries and what switches off or lowers through, until it is mended.
//
// Thread rules: none of its own; each gate is used on one thread (the
// session's, the GUI thread).
#pragma once

#include "stationsettings.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

// A line the gate kept from the source. what() is the message for the user,
// worded the same on every path: the line, the rule and the station file.
class GateRefusal : public std::runtime_error {
public:
    explicit GateRefusal(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

class SourceGate {
public:
    // Station is read at every check, so a changed station applies at once;
    // it must outlive the gate.
    explicit SourceGate(const StationSettings& station) : station_(station) {}

    // Whether the gate checks anything: a limit is set, or the station file
    // could not be used.
    bool active() const;

    // Lets Bytes (one or more lines, each with its line end) through, or
    // raises GateRefusal for the first line it refuses: then none of them
    // may go. What the lines that pass do to the source's sequence is
    // remembered.
    void pass(const QByteArray& bytes);
    // The message pass() would raise for Bytes now; empty when they would
    // pass. Remembers nothing.
    QString refusal(const QByteArray& bytes) const;
    // What the source holds of a sequence is not known any more (the link
    // went away, or a line that passed could not be sent).
    void forget();

    // A copy for judging a whole file before any of it is sent: it starts
    // from what this gate knows and lets through what only the run can
    // know (a step value that comes from a variable, a sequence downloaded
    // by another window), refusing only what is plainly refused.
    SourceGate lenientCopy() const;

private:
    // What a sequence step sets: a limited quantity (or nothing a limit
    // holds) and the value it takes, when known.
    struct SequenceStep {
        int held;
        std::optional<double> value;
    };
    using Program = std::vector<SequenceStep>;
    // What the source holds, as far as the lines that passed here show it.
    struct Knowledge {
        std::optional<double> value1;    // "SEQ:VAL1"
        std::optional<double> frequency; // "SEQ:VAL3"
        // The downloaded sequence; none when a step of it did not come
        // through here.
        std::optional<Program> program;
        // Sequences stored with "SEQ:STORE," while known, by memory number.
        std::map<long long, Program> stored;
    };
    class Check;
    friend class Check;

    // The message for the first refused line of Bytes; Changed is what the
    // lines checked make of the knowledge (none when they change nothing).
    QString check(const QByteArray& bytes, std::optional<Knowledge>& changed) const;

    const StationSettings& station_;
    Knowledge known_;
    bool lenient_ = false;
};

// Why Line (as its bytes go out, without its line end) cannot be a line of
// the station's safe state under Limits: a safe state may only switch off
// or lower (a setpoint of 0, or one within the limit that holds it), one
// command per line, in printable ASCII. Empty when it can.
QString safeStateLineProblem(const QByteArray& line, const StationLimits& limits);
