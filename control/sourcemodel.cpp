/*
 * Keeps the last answer for each measured value, setpoint, switch and the status word in fixed
 * arrays, and emits a signal when something a reader would show differs. Reads and writes both
 * reach a value through slot(), which turns a ValueRef into one Reading. setAnswer(), markStale()
 * and clear() move that Reading between fresh, stale and empty. The remaining setters store link,
 * identity and ownership state before they emit, so a handler that reads the model back sees the
 * new state.
 */
#include "sourcemodel.h"

SourceModel::SourceModel(QObject* parent) : QObject(parent) {}

// Measured phases count from 1 but are stored from 0, while setpoint columns index their array
// directly.
Reading& SourceModel::slot(ValueRef ref) {
    switch (ref.table) {
    case ValueRef::Table::Measured:
        if (ref.row >= 0 && ref.row < QUANTITY_COUNT && ref.column >= 1 &&
            ref.column <= PHASE_COUNT)
            return measured_[static_cast<std::size_t>(ref.row)]
                            [static_cast<std::size_t>(ref.column - 1)];
        break;
    case ValueRef::Table::Setpoint:
        if (ref.row >= 0 && ref.row < SETTING_COUNT && ref.column >= 0 &&
            ref.column < SETTING_COLUMNS)
            return setpoints_[static_cast<std::size_t>(ref.row)]
                             [static_cast<std::size_t>(ref.column)];
        break;
    case ValueRef::Table::Switch:
        if (ref.row >= 0 && ref.row < SWITCH_COUNT)
            return switches_[static_cast<std::size_t>(ref.row)];
        break;
    case ValueRef::Table::Status:
        return status_;
    case ValueRef::Table::None:
        break;
    }
    // Reset on each use, so nothing written through an earlier returned reference shows up as a
    // value here.
    none_ = Reading();
    return none_;
}

// The reference points into the model: a later answer changes what its holder sees, so copy the
// Reading to keep a snapshot.
const Reading& SourceModel::reading(ValueRef ref) const {
    return const_cast<SourceModel*>(this)->slot(ref);
}

const Reading& SourceModel::reading(const QString& name) const {
    return reading(valueNamed(name));
}

std::int64_t SourceModel::ageMs(ValueRef ref, std::int64_t nowMs) const {
    const Reading& r = reading(ref);
    // A stale value keeps its answer time and goes on ageing: answered at 1000, asked at 3500, it
    // is 2500 ms old.
    return r.answeredMs < 0 ? -1 : nowMs - r.answeredMs;
}

void SourceModel::setAnswer(ValueRef ref, const QString& text, double number, const QDateTime& utc,
                            std::int64_t monotonicMs) {
    if (ref.table == ValueRef::Table::None)
        return;
    Reading& r = slot(ref);
    // Must be worked out before the fields are overwritten. A stale value answered with its old
    // text still counts as changed, because its freshness does.
    const bool shownChanged = r.state != Freshness::Fresh || r.text != text;
    r.state = Freshness::Fresh;
    r.text = text;
    r.number = number;
    r.answeredUtc = utc;
    r.answeredMs = monotonicMs;
    // Most values are the same every cycle: only a change is told, the age
    // is read when asked.
    if (shownChanged)
        emit valueChanged(ref);
}

void SourceModel::markStale(ValueRef ref) {
    if (ref.table == ValueRef::Table::None)
        return;
    Reading& r = slot(ref);
    // An empty value stays empty, and one already stale is not announced again.
    if (r.state != Freshness::Fresh)
        return;
    r.state = Freshness::Stale;
    emit valueChanged(ref);
}

void SourceModel::markAllStale() {
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        for (int phase = 1; phase <= PHASE_COUNT; ++phase)
            markStale(measuredCell(Quantity(q), phase));
    for (int s = 0; s < SETTING_COUNT; ++s)
        for (int column = 0; column < SETTING_COLUMNS; ++column)
            markStale(setpointCell(Setting(s), column));
    for (int w = 0; w < SWITCH_COUNT; ++w)
        markStale(switchCell(Switch(w)));
    markStale(statusCell());
}

void SourceModel::clear(ValueRef ref) {
    if (ref.table == ValueRef::Table::None)
        return;
    Reading& r = slot(ref);
    if (r.state == Freshness::None && r.text.isEmpty())
        return;
    // Also puts the number back to NaN and the time to -1, so ageMs() reports never answered.
    r = Reading();
    emit valueChanged(ref);
}

void SourceModel::setIdentity(const SourceIdentity& identity) {
    identity_ = identity;
    // The disconnected identity replaces only the current one; the last real one stays.
    if (identity.identification != SourceIdentity::disconnected().identification)
        lastIdentity_ = identity;
    emit identityChanged();
}

void SourceModel::setOptions(const SourceOptions& options, const QString& text) {
    options_ = options;
    // setIdentity() replaces the whole identity, options text included, so this has to come after
    // it.
    identity_.options = text;
    lastIdentity_.options = text;
    emit identityChanged();
    emit optionsChanged(options.threePhase);
}

void SourceModel::setLink(LinkState state, const QString& reason) {
    // The same state with a new reason is still announced.
    if (state == linkState_ && reason == linkReason_)
        return;
    linkState_ = state;
    linkReason_ = reason;
    emit linkChanged();
}

void SourceModel::setPollingHolder(const QString& holder) {
    if (holder == pollingHolder_)
        return;
    pollingHolder_ = holder;
    emit pollingHolderChanged();
}

void SourceModel::setRunOwner(const QString& owner) {
    if (owner == runOwner_)
        return;
    runOwner_ = owner;
    emit runOwnerChanged();
}

void SourceModel::completeCycle(const MeasurementSample& sample) {
    emit cycleCompleted(sample);
}
