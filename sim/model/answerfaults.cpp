#include "answerfaults.h"

#include <cctype>

namespace tezsim {
namespace {

bool IsStatusQuery(std::string_view Query) {
    while (!Query.empty() && static_cast<unsigned char>(Query.back()) <= ' ')
        Query.remove_suffix(1);
    while (!Query.empty() && static_cast<unsigned char>(Query.front()) <= ' ')
        Query.remove_prefix(1);
    const std::string_view Status = "*tez?";
    if (Query.size() != Status.size())
        return false;
    for (std::size_t I = 0; I < Status.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(Query[I])) != Status[I])
            return false;
    return true;
}

} // namespace

std::optional<AnswerFaults::Shaped> AnswerFaults::Shape(std::string_view Query,
                                                        const std::string& Answer) {
    if (Settings.MuteStatus && IsStatusQuery(Query))
        return std::nullopt;
    const long long N = ++answers_;
    if (Every(N, Settings.DropEvery))
        return std::nullopt;
    Shaped Out;
    Out.DelayMs = Settings.DelayMs;
    if (Every(N, Settings.GarbageEvery))
        Out.Bytes = Garbage(GARBAGE_BURST);
    Out.Bytes += Answer;
    if (noEolOnce_ || Every(N, Settings.NoEolEvery))
        noEolOnce_ = false;
    else
        Out.Bytes += "\r\n";
    return Out;
}

std::string AnswerFaults::Garbage(std::size_t Count) {
    std::string Bytes;
    while (Bytes.size() < Count) {
        const char C = static_cast<char>(noise_.NextBits() & 0xFF);
        if (C != '\r' && C != '\n' && C != '\0')
            Bytes += C;
    }
    return Bytes;
}

} // namespace tezsim
