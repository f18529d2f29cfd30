/*
 * Writes numbers as wire text and reads settings back. The writers turn infinities and NaN into
 * zero before formatting, so no "inf" or "nan" goes out. The parsers trim blanks and then require
 * the rest of the text to fit completely, so a number with something behind it yields nothing
 * rather than its first part. No state is kept between calls.
 */
#include "numberformat.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace tezsim {
namespace {

std::string fixed(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of a run of digits at Pos.
std::size_t digits(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - pos;
}

} // namespace

std::string formatFive(double value) {
    if (!std::isfinite(value))
        value = 0.0;
    // Avoid "-0.000" for tiny negative noise around zero.
    if (std::fabs(value) < 0.0005)
        value = 0.0;
    std::string text;
    // The length is checked after rounding, which can add a digit: 9.9996 becomes "10.000" with
    // three decimals, which is too long, and then "10.00".
    for (int decimals = 3; decimals >= 0; --decimals) {
        text = fixed(value, decimals);
        if (text.size() <= 5)
            break;
    }
    if (text.size() < 5)
        text.insert(0, 5 - text.size(), ' ');
    return text;
}

std::string formatCurrent(double amperes) {
    // Currents below 0.0005 A stay in amperes and read "0.000A". For 0.0125 A the number handed on
    // is 12.5, which gives "12.50mA".
    if (std::fabs(amperes) >= 0.0005 && std::fabs(amperes) < 0.1)
        return formatFive(amperes * 1000.0) + "mA";
    return formatFive(amperes) + "A";
}

std::string formatOneDecimal(double value) {
    // Anything that would round to zero is made a plain zero, so -0.04 reads "0.0" and not "-0.0".
    if (!std::isfinite(value) || std::fabs(value) < 0.05)
        value = 0.0;
    return fixed(value, 1);
}

std::string formatScpi(double value) {
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[64];
    // The magnitude is formatted alone and the sign put in front afterwards, because to_chars
    // writes no plus sign. Zero gets a plus.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, 5);
    std::string text(buffer, result.ptr); // "2.30123e+02"
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return (value < 0 ? "-" : "+") + text;
}

// The form is checked by hand before the conversion, since from_chars would also take "inf" and
// "nan" and would stop quietly at a trailing unit.
std::optional<double> parseDecimal(std::string_view text) {
    text = trimBlanks(text);
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    const std::size_t intDigits = digits(text, pos);
    pos += intDigits;
    std::size_t fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        fracDigits = digits(text, pos);
        pos += fracDigits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        const std::size_t expDigits = digits(text, pos);
        if (expDigits == 0)
            return std::nullopt;
        pos += expDigits;
    }
    if (pos != text.size())
        return std::nullopt;
    // from_chars takes no leading '+'.
    std::string_view number = text;
    // At least one digit was found above, so the text cannot be empty here.
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // A well-formed number can still be too large for a double, such as "1e999".
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    // The plus in "+-5" is left in place so that from_chars refuses it; dropping it would let the
    // text pass as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer check refuses "12A", and the error code covers overflow.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<long long> parseStepTime(std::string_view text) {
    text = trimBlanks(text);
    // hh.mm.ss.mmm
    if (text.size() != 12 || text[2] != '.' || text[5] != '.' || text[8] != '.')
        return std::nullopt;
    // Gives -1 when fewer than len digits stand at pos, which the range check below turns into a
    // failure.
    const auto field = [&](std::size_t pos, std::size_t len) -> long long {
        if (digits(text, pos) < len)
            return -1;
        long long value = 0;
        for (std::size_t i = pos; i < pos + len; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const long long hours = field(0, 2), minutes = field(3, 2), seconds = field(6, 2),
                    millis = field(9, 3);
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || millis < 0)
        return std::nullopt;
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
}

} // namespace tezsim
