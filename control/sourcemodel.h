// The source as the program knows it: every value the polling reads (with
// its text, its number, the time of the answer it came from and whether
// that is still the present value), the identity and options, and the state
// of the link with its reason. The one owner of the source's state: the
// panels, the large readout, the trend, the recordings and remote clients
// read it here and are told when it changes; only the controller writes it.
//
// Freshness of a value:
// - Fresh: the latest query for it got a fitting answer while polling;
// - Stale: it has a value, but the latest query for it got no fitting
//   answer, or polling has stopped or is held since (the value is kept, with
//   the time of its answer, so its age can be told);
// - None: nothing since the model was made or the value was cleared (the
//   phases a one-phase source does not have).
//
// Thread rules: GUI thread only; signals are delivered directly.
#pragma once

#include "identity.h"
#include "measurementsample.h"
#include "quantities.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

enum class Freshness { None, Stale, Fresh };

// One value of the source.
struct Reading {
    Freshness state = Freshness::None;
    // The answer as the source sent it, trimmed; the fields show a part of it.
    QString text;
    // Its number in base units ("12.50mA" 0.0125), 1/0 for a switch, the
    // status word; NaN when the answer holds none.
    double number = std::numeric_limits<double>::quiet_NaN();
    // When its answer arrived (invalid: never), on the wall and the
    // monotonic clock.
    QDateTime answeredUtc;
    std::int64_t answeredMs = -1;

    bool fresh() const { return state == Freshness::Fresh; }
    bool hasValue() const { return state != Freshness::None; }
};

enum class LinkState {
    Disconnected, // not connected: the start, or the operator disconnected
    Waiting,      // connect asked; the port is missing or unplugged and watched for
    Polling,      // connected, the cycle runs
    Held,         // connected, the cycle held by someone (pollingHolder())
    Lost,         // the link went away or the source stopped answering
};

// The decoded options answer.
struct SourceOptions {
    bool threePhase = false;
    bool currentRange = false; // the "Irms x1"/"Irms x10" switch is offered
    bool output1 = false;      // the "OPT1" switch is offered and polled
};

class SourceModel : public QObject {
    Q_OBJECT
public:
    explicit SourceModel(QObject* parent = nullptr);

    // The value Ref names; an empty reading for Table::None.
    const Reading& reading(ValueRef ref) const;
    // By the recording's column name without its unit ("U1", "PF3", "UAC2",
    // "output", "status"; any letter case); an empty reading when the name
    // names nothing (valueNamed tells whether it does).
    const Reading& reading(const QString& name) const;
    // Milliseconds since the value's answer at NowMs (monotonic); -1 when
    // it has never been answered.
    std::int64_t ageMs(ValueRef ref, std::int64_t nowMs) const;

    // The identity of the connected source; "Disconnected" and "---" while
    // none is connected.
    const SourceIdentity& identity() const { return identity_; }
    // The identity the last connection reported, kept after it ends (what a
    // run made after the panel disconnected was made on); the disconnected
    // one before the first identification.
    const SourceIdentity& lastIdentity() const { return lastIdentity_; }
    const SourceOptions& options() const { return options_; }
    bool threePhase() const { return options_.threePhase; }
    // 1 or 3.
    int phases() const { return options_.threePhase ? PHASE_COUNT : 1; }

    LinkState linkState() const { return linkState_; }
    // Why the link is as it is ("source not answering - disconnected",
    // "COM2: adapter unplugged - waiting for it to come back"); empty while
    // polling.
    const QString& linkReason() const { return linkReason_; }
    // Who holds the polling (LinkState::Held); empty when nobody does.
    const QString& pollingHolder() const { return pollingHolder_; }
    // Who runs a test on the source; empty when no run owns it.
    const QString& runOwner() const { return runOwner_; }

    // Written by the controller.
    // A fitting answer for Ref: fresh, with its text, number and time.
    void setAnswer(ValueRef ref, const QString& text, double number, const QDateTime& utc,
                   std::int64_t monotonicMs);
    // Ref's latest query got no fitting answer: stale when it had a value.
    void markStale(ValueRef ref);
    // Every value stale (polling stopped, held or lost).
    void markAllStale();
    // Ref has no value any more (a phase the source does not have).
    void clear(ValueRef ref);
    void setIdentity(const SourceIdentity& identity);
    // The options answer (trimmed); decodes it and tells a layout change.
    void setOptions(const SourceOptions& options, const QString& text);
    void setLink(LinkState state, const QString& reason);
    void setPollingHolder(const QString& holder);
    void setRunOwner(const QString& owner);
    // A measurement cycle has completed: its values, as the recording and
    // the trend take it.
    void completeCycle(const MeasurementSample& sample);

signals:
    // A value, its text or its freshness changed.
    void valueChanged(ValueRef ref);
    void identityChanged();
    // The options changed; ThreePhase tells the layout.
    void optionsChanged(bool threePhase);
    void linkChanged();
    void pollingHolderChanged();
    void runOwnerChanged();
    void cycleCompleted(const MeasurementSample& sample);

private:
    Reading& slot(ValueRef ref);

    std::array<std::array<Reading, PHASE_COUNT>, QUANTITY_COUNT> measured_;
    std::array<std::array<Reading, SETTING_COLUMNS>, SETTING_COUNT> setpoints_;
    std::array<Reading, SWITCH_COUNT> switches_;
    Reading status_;
    Reading none_;
    SourceIdentity identity_ = SourceIdentity::disconnected();
    SourceIdentity lastIdentity_ = SourceIdentity::disconnected();
    SourceOptions options_;
    LinkState linkState_ = LinkState::Disconnected;
    QString linkReason_;
    QString pollingHolder_;
    QString runOwner_;
};
