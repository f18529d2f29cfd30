/*
 * Turns decimal text into a 32-bit integer and throws when Qt cannot convert it.
 */
#include "conversions.h"

#include <stdexcept>

std::int32_t strToInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error(("'" + text + "' is not a valid integer value").toStdString());
    return value;
}
