/*
 * Words the status bar's link texts and estimates how late a source answers. QueryHistory traces a
 * misplaced answer to a recent query by its unit alone, walking back through a ring of sent
 * queries. The age it finds goes to LateAnswerWatch, which reports lateness only when misplaced
 * answers come close together.
 */
#include "linkstatus.h"

#include <algorithm>

QString unpluggedText(const QString& port, const QString& reason) {
    if (!reason.isEmpty())
        return "COM" + port + ": " + reason + " - waiting for it to come back";
    return "COM" + port + ": adapter unplugged - waiting for it to come back";
}

QString notAnsweringText() {
    return QStringLiteral("source not answering - disconnected");
}

QString answersLateText(int ms) {
    return "source answers late (about " + QString::number(ms) + " ms)";
}

bool answerUnitFits(const QString& trimmed, const QString& unit) {
    int i = 0;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-'))
        ++i;
    const int digitsFrom = i;
    while (i < trimmed.size() && (trimmed[i].isDigit() || trimmed[i] == '.'))
        ++i;
    // With no number to judge, the newest earlier query that has a unit is taken as the match.
    if (i == digitsFrom)
        return true;
    int end = i;
    while (end < trimmed.size() && trimmed[end].isLetter())
        ++end;
    QString letters = trimmed.mid(i, end - i);
    // For "12.50mA" against "A" the letters are one longer than the unit, so the "m" is dropped
    // before comparing.
    if (letters.size() == unit.size() + 1 && QStringLiteral("mku").contains(letters[0]))
        letters.remove(0, 1);
    return letters.compare(unit, Qt::CaseInsensitive) == 0;
}

void QueryHistory::sent(std::int32_t slot, std::int64_t atMs) {
    sent_[next_] = {slot, atMs};
    next_ = (next_ + 1) % sent_.size();
}

std::int64_t QueryHistory::lateness(const QString& trimmed, std::int64_t nowMs) const {
    // Newest first, skipping the present query (the one the answer missed).
    for (std::size_t back = 2; back <= sent_.size(); ++back) {
        // next_ is the place written next, so back 1 is the present query. With next_ at 0, back 2
        // gives (0 + 16 - 2) % 16 = 14; adding the size first keeps the unsigned index from
        // wrapping.
        const Sent& s = sent_[(next_ + sent_.size() - back) % sent_.size()];
        if (s.slot < 0)
            break;
        const char* unit = profile_->entry(s.slot).unit;
        if (unit && answerUnitFits(trimmed, QString::fromLatin1(unit)))
            return nowMs - s.atMs;
    }
    return -1;
}

void QueryHistory::clear() {
    sent_.fill({});
    next_ = 0;
}

bool LateAnswerWatch::misplaced(std::int64_t latenessMs, std::int64_t nowMs) {
    if (latenessMs > 0)
        latenessMs_ = latenessMs;
    times_[next_] = nowMs;
    next_ = (next_ + 1) % times_.size();
    // next_ now points at the oldest of the three times, -1 until three have come. Times 1000,
    // 5000 and 10500 span 9500 ms and count as late once an estimate is known.
    const std::int64_t oldest = times_[next_];
    return oldest >= 0 && nowMs - oldest <= 10000 && latenessMs_ > 0;
}

void LateAnswerWatch::clear() {
    times_.fill(-1);
    next_ = 0;
    latenessMs_ = 0;
}

QString gpibDiagnosticText(const QString& device, const QString& firstLine,
                           const QString& errorLine) {
    if (errorLine.contains(QLatin1String("ENOL")))
        return device + ": no listener";
    QString error = errorLine.trimmed();
    error.remove(QLatin1String("IBERR="));
    return device + ": " + firstLine.trimmed() + " -" + (error.isEmpty() ? "" : " ") +
           error.trimmed();
}
