// Text and number helpers of the test automation: the fill functions of the
// report layouts, the fixed-point format of results and limits, and the
// strict text-to-number reading the test language uses (text that is no
// number counts as 0).
#pragma once

#include <QString>

#include <cstdint>

// Text padded with blanks to Size characters; PadLeft puts the blanks on
// the left (right-aligned). Longer texts are never cut.
QString blankPadded(const QString& text, std::int32_t size, bool padLeft);
// The same with "0" instead of blanks.
QString zeroPadded(const QString& text, std::int32_t size, bool padLeft);

// Fixed point with Decimals decimals, at least Width characters wide,
// blanks on the left.
QString formatFixed(double value, int width, int decimals);
// Limits and results: 3 decimals, at least 4 characters ("230.100").
QString formatResult(double value);

// Optional leading blanks and sign, digits, optional fraction and exponent,
// nothing else (no trailing blanks, no line end). Anything else, and a value
// out of the double range, reads as 0.
double textToFloat(const QString& text);
// The same rule, telling whether Text was a finite number at all.
bool readFloat(const QString& text, double& value);
// Text begins with a finite number by that rule (a unit may follow).
bool startsWithFloat(const QString& text);
// Text is one reading of the source and nothing more: a finite number, then
// at most one of the source's units, with a prefix ("230.0V", "12.50mA",
// "50.00Hz", "120.0°", "100.0%"). Two answers run together ("1.150A230.0V")
// or anything after the unit are not.
bool isOneReading(const QString& text);
// The number Text begins with, by the rule of startsWithFloat, without what
// follows it; empty when it begins with none.
QString leadingNumberText(const QString& text);
// Optional leading blanks and sign, then digits only; 0 when the text is no
// whole number or does not fit 32 bits.
std::int32_t textToInt(const QString& text);
// The same rule for 64-bit numbers; Ok tells whether the text was one.
std::int64_t textToInt64(const QString& text, bool* ok = nullptr);

// Why a whole-number parameter of a step (a jump target, a loop count)
// cannot be used: Text is a whole number that does not fit 32 bits, which
// textToInt would read as 0. Empty otherwise (text that is no number at all
// is 0 by the language's rule, not an error).
QString wholeNumberProblem(const QString& text);
// textToInt, but a whole number beyond 32 bits raises std::range_error with
// the problem above after What ("GOTO at step 6, Value 3: ...") instead of
// reading as 0.
std::int32_t checkedWholeNumber(const QString& text, const QString& what);
