// The run clock's arithmetic: how many ticks a step's "Time" cell lasts, and
// the serial number advance of a single step from the beginning.
#pragma once

#include <QString>

#include <cstdint>

// The test run's clock period in milliseconds.
constexpr std::int32_t TEST_TICK_MS = 100;

// Ticks of a time cell hh.mm.ss.mmm: characters 1-2, 4-5, 7-8 and 10-12 are
// read as whole numbers (0 when they are none; the characters between are
// not looked at); each positive term is divided by the interval and rounded
// to the nearest integer, halves to the even neighbour, and the terms are
// summed.
std::int32_t stepDurationTicks(const QString& timeCell, std::int32_t intervalMs = TEST_TICK_MS);

// The serial number after Text: the text read as a decimal number (0 when it
// is none) plus 1, padded on the left with "0" to the length of Text (a
// longer number stays longer).
QString advanceSerialNumber(const QString& text);
