#include "numberformat.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace tezsim {
namespace {

std::string Fixed(double Value, int Decimals) {
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Decimals);
    return std::string(Buffer, Result.ptr);
}

std::string_view TrimBlanks(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
        Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t'))
        Text.remove_suffix(1);
    return Text;
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Length of a run of digits at Pos.
std::size_t Digits(std::string_view Text, std::size_t Pos) {
    std::size_t End = Pos;
    while (End < Text.size() && IsDigit(Text[End]))
        ++End;
    return End - Pos;
}

} // namespace

std::string FormatFive(double Value) {
    if (!std::isfinite(Value))
        Value = 0.0;
    // Avoid "-0.000" for tiny negative noise around zero.
    if (std::fabs(Value) < 0.0005)
        Value = 0.0;
    std::string Text;
    for (int Decimals = 3; Decimals >= 0; --Decimals) {
        Text = Fixed(Value, Decimals);
        if (Text.size() <= 5)
            break;
    }
    if (Text.size() < 5)
        Text.insert(0, 5 - Text.size(), ' ');
    return Text;
}

std::string FormatCurrent(double Amperes) {
    if (std::fabs(Amperes) >= 0.0005 && std::fabs(Amperes) < 0.1)
        return FormatFive(Amperes * 1000.0) + "mA";
    return FormatFive(Amperes) + "A";
}

std::string FormatOneDecimal(double Value) {
    if (!std::isfinite(Value) || std::fabs(Value) < 0.05)
        Value = 0.0;
    return Fixed(Value, 1);
}

std::string FormatScpi(double Value) {
    if (!std::isfinite(Value))
        Value = 0.0;
    char Buffer[64];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(Value),
                                      std::chars_format::scientific, 5);
    std::string Text(Buffer, Result.ptr); // "2.30123e+02"
    for (char& C : Text)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return (Value < 0 ? "-" : "+") + Text;
}

std::optional<double> ParseDecimal(std::string_view Text) {
    Text = TrimBlanks(Text);
    std::size_t Pos = 0;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
        ++Pos;
    const std::size_t IntDigits = Digits(Text, Pos);
    Pos += IntDigits;
    std::size_t FracDigits = 0;
    if (Pos < Text.size() && Text[Pos] == '.') {
        ++Pos;
        FracDigits = Digits(Text, Pos);
        Pos += FracDigits;
    }
    if (IntDigits + FracDigits == 0)
        return std::nullopt;
    if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
        ++Pos;
        if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-'))
            ++Pos;
        const std::size_t ExpDigits = Digits(Text, Pos);
        if (ExpDigits == 0)
            return std::nullopt;
        Pos += ExpDigits;
    }
    if (Pos != Text.size())
        return std::nullopt;
    // from_chars takes no leading '+'.
    std::string_view Number = Text;
    if (Number.front() == '+')
        Number.remove_prefix(1);
    double Value = 0.0;
    const auto Result = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
    if (Result.ec != std::errc() || !std::isfinite(Value))
        return std::nullopt;
    return Value;
}

std::optional<long long> ParseInteger(std::string_view Text) {
    Text = TrimBlanks(Text);
    if (Text.size() > 1 && Text.front() == '+' && Text[1] != '-')
        Text.remove_prefix(1);
    long long Value = 0;
    const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Text.empty() || Result.ec != std::errc() || Result.ptr != Text.data() + Text.size())
        return std::nullopt;
    return Value;
}

std::optional<long long> ParseStepTime(std::string_view Text) {
    Text = TrimBlanks(Text);
    // hh.mm.ss.mmm
    if (Text.size() != 12 || Text[2] != '.' || Text[5] != '.' || Text[8] != '.')
        return std::nullopt;
    const auto Field = [&](std::size_t Pos, std::size_t Len) -> long long {
        if (Digits(Text, Pos) < Len)
            return -1;
        long long Value = 0;
        for (std::size_t I = Pos; I < Pos + Len; ++I)
            Value = Value * 10 + (Text[I] - '0');
        return Value;
    };
    const long long Hours = Field(0, 2), Minutes = Field(3, 2), Seconds = Field(6, 2),
                    Millis = Field(9, 3);
    if (Hours < 0 || Minutes < 0 || Minutes > 59 || Seconds < 0 || Seconds > 59 || Millis < 0)
        return std::nullopt;
    return ((Hours * 60 + Minutes) * 60 + Seconds) * 1000 + Millis;
}

} // namespace tezsim
