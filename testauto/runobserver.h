// What a test engine tells about its runs to whoever keeps them on record
// (the run history). Calls come on the engine's thread and must not raise.
#pragma once

#include "testreport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The numbers behind a result row as the evaluation used them (the cells
// hold them rounded); none where the row holds no evaluated answer.
struct ResultNumbers {
    std::optional<double> lower;
    std::optional<double> result;
    std::optional<double> upper;
    // The unit the answer gave its number in ("V", "Hz"; "A" for an answer
    // in mA, which the evaluation turns into A); empty when it gave none.
    QString unit;
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A new result list begins: Start, or Single Step from the first step.
    virtual void runStarted(const ReportHeader& header) = 0;
    // A row went into the result table at Index (1 = the first below the titles).
    virtual void resultRowAdded(std::int32_t index, const QStringList& cells,
                                const ResultNumbers& numbers) = 0;
    // The test ended ("END", "SEND", past the last row) or was stopped
    // (StopReason says why), after its automatic save.
    virtual void runEnded(std::int32_t failedResults, const QString& stopReason) = 0;
    // The result table was written to FileName as these bytes.
    virtual void reportSaved(const QString& fileName, const QByteArray& bytes) = 0;
    // The head of the history's chain as "POSITION HASH", which reports
    // carry; empty when there is none.
    virtual QString chainHead() const { return QString(); }
};
