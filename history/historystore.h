// What the history's readers ask, of the station's own file or of the
// line's shared server alike: the runs, their rows, and the line figures.
#pragma once

#include "linefigures.h"
#include "runrecord.h"

#include <QList>
#include <QString>

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // The file or server, for messages.
    virtual QString where() const = 0;
    // A serial number's runs, newest first (the whole serial number).
    virtual QList<RunRecord> runsOf(const QString& serial) = 0;
    virtual QList<RunRecord> findRuns(const RunFilter& filter) = 0;
    // The rows of a run this store listed.
    virtual QList<HistoryRow> rowsOf(const RunRecord& run) = 0;
    virtual QList<YieldLine> yieldLines(const YieldQuery& query) = 0;
    // The results of one step, to be summed up by CpkTally.
    virtual void stepResults(const CpkQuery& query, CpkTally& tally) = 0;
};
