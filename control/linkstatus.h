// What the status bar says about the link, as plain logic: the texts, and
// how late the source's answers are when they come after their time-out.
#pragma once

#include "linktext.h"
#include "portnames.h"
#include "sourceprofile.h"

#include <QString>

#include <array>
#include <cstdint>

// Reason: how the transport told the hang-up (a network port's server),
// empty for a local adapter.
QString unpluggedText(const QString& port, const QString& reason = {});
QString notAnsweringText();
QString answersLateText(int ms);

// True when the unit after the number of Trimmed is Unit, allowing one
// "m", "k" or "u" prefix ("12.50mA" fits "A"). An empty Unit asks for a bare
// number. Answers that do not start with a number are not judged (true).
bool answerUnitFits(const QString& trimmed, const QString& unit);

// When recent queries were sent, so a misplaced answer can be traced to the
// query it most likely answers and its lateness estimated.
class QueryHistory {
public:
    explicit QueryHistory(const SourceProfile& profile = SourceProfile::tez())
        : profile_(&profile) {}
    void sent(std::int32_t slot, std::int64_t atMs);
    // Milliseconds since the latest query (before the present one) whose
    // unit fits the answer; -1 when none of the remembered ones does.
    std::int64_t lateness(const QString& trimmed, std::int64_t nowMs) const;
    void clear();

private:
    struct Sent {
        std::int32_t slot = -1;
        std::int64_t atMs = 0;
    };
    const SourceProfile* profile_;
    std::array<Sent, 16> sent_{};
    std::size_t next_ = 0;
};

// Decides when misplaced answers mean the source is late: three within ten
// seconds. The lateness shown is the latest estimate.
class LateAnswerWatch {
public:
    // Returns true when the status bar should now say the source is late.
    bool misplaced(std::int64_t latenessMs, std::int64_t nowMs);
    std::int64_t latenessMs() const { return latenessMs_; }
    void clear();

private:
    std::array<std::int64_t, 3> times_{-1, -1, -1};
    std::size_t next_ = 0;
    std::int64_t latenessMs_ = 0;
};

// The status-bar text for the newest GPIB diagnostic block (its first line
// and the IBERR line): "GPIB 0:7: no listener" for ENOL, otherwise the
// device, the failed call and the error name.
QString gpibDiagnosticText(const QString& device, const QString& firstLine,
                           const QString& errorLine);
