/*
 * Limits the single logging of strays by windows that open at the first stray rather than on a
 * fixed clock; a start of -1 means none is open.
 */
#include "straylog.h"

bool StrayLog::take(std::int64_t nowMs) {
    ++total_;
    if (windowStartMs_ < 0 || nowMs - windowStartMs_ >= WINDOW_MS) {
        windowStartMs_ = nowMs;
        inWindow_ = 0;
    }
    return ++inWindow_ <= LOGGED_PER_WINDOW;
}

QString StrayLog::summary(std::int64_t nowMs) {
    if (windowStartMs_ < 0 || nowMs - windowStartMs_ < WINDOW_MS)
        return QString();
    const std::int64_t lines = inWindow_;
    windowStartMs_ = -1;
    inWindow_ = 0;
    if (lines <= LOGGED_PER_WINDOW)
        return QString();
    return QStringLiteral("%1 stray lines in the last %2 s")
        .arg(count(lines))
        .arg(WINDOW_MS / 1000);
}

QString StrayLog::count(std::int64_t n) {
    QString digits = QString::number(n);
    // Steps left by three: "1204" gets one space at 1, and the '-' test keeps "-204" from becoming
    // "- 204".
    for (qsizetype at = digits.size() - 3; at > 0 && digits[at - 1] != '-'; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}
