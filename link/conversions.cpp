#include "conversions.h"

#include <stdexcept>

std::int32_t StrToInt(const QString& Text) {
    bool Ok = false;
    const int Value = Text.toInt(&Ok, 10);
    if (!Ok)
        throw std::runtime_error(("'" + Text + "' is not a valid integer value").toStdString());
    return Value;
}
