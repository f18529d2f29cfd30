/*
 * Works out for one answer what bytes leave the instrument and how late. A muted status query
 * returns before the answer count moves; next the drop and the twice pattern may suppress the
 * answer. What survives both is built up as garbage, text and line end, in that order.
 */
#include "answerfaults.h"

#include <cctype>

namespace tezsim {
namespace {

// Blanks and control bytes at both ends are ignored, and so is case: " *TEZ?\r\n" matches.
bool isStatusQuery(std::string_view query) {
    while (!query.empty() && static_cast<unsigned char>(query.back()) <= ' ')
        query.remove_suffix(1);
    while (!query.empty() && static_cast<unsigned char>(query.front()) <= ' ')
        query.remove_prefix(1);
    const std::string_view status = "*tez?";
    if (query.size() != status.size())
        return false;
    for (std::size_t i = 0; i < status.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(query[i])) != status[i])
            return false;
    return true;
}

} // namespace

std::optional<AnswerFaults::Shaped> AnswerFaults::shape(std::string_view query,
                                                        const std::string& answer) {
    if (settings.muteStatus && isStatusQuery(query))
        return std::nullopt;
    // Muted queries do not count, dropped answers do: with dropEvery 3, answers 3, 6 and 9 vanish.
    const long long n = ++answers_;
    if (every(n, settings.dropEvery))
        return std::nullopt;
    // Counted from the fault's start, so the first answer after it goes twice.
    twiceCount_ = settings.answerTwice ? twiceCount_ + 1 : 0;
    if (settings.answerTwice && every(twiceCount_, 2))
        return std::nullopt;
    Shaped out;
    out.delayMs = settings.delayMs;
    if (every(n, settings.garbageEvery))
        out.bytes = garbage(GARBAGE_BURST);
    out.bytes += answer;
    // A pending noEolOnce outlasts dropped answers, which return earlier, and a periodic hit uses
    // it up too.
    if (noEolOnce_ || every(n, settings.noEolEvery))
        noEolOnce_ = false;
    else
        out.bytes += "\r\n";
    if (settings.answerTwice)
        out.bytes += answer + "\r\n";
    return out;
}

std::string AnswerFaults::garbage(std::size_t count) {
    std::string bytes;
    // Refused bytes are drawn again, so the burst has exactly count bytes.
    while (bytes.size() < count) {
        const char c = static_cast<char>(noise_.nextBits() & 0xFF);
        if (c != '\r' && c != '\n' && c != '\0')
            bytes += c;
    }
    return bytes;
}

} // namespace tezsim
