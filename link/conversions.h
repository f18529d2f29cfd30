// Text-to-number conversions whose failure the operator sees as a message.
#pragma once

#include <QString>

#include <cstdint>

// A decimal 32-bit integer; otherwise raises
// std::runtime_error "'<text>' is not a valid integer value".
std::int32_t strToInt(const QString& text);
