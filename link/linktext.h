// How the status bar names a link and what it does.
#pragma once

#include <QString>

#include <cstdint>

// "COM2 /dev/ttyUSB0 · polling · 1.74 s cycle"; without a measured cycle
// (cycleSeconds <= 0) the cycle part is left out.
QString serialPollingText(const QString& port, const QString& device, double cycleSeconds);
// "GPIB 0:5 · polling" by address, "GPIB Device 1 · polling" by name.
QString gpibPollingText(std::int32_t ioType, std::int32_t address, const QString& name);
// "GPIB 0:7" or "GPIB Device 1": how the status bar names the GPIB device.
QString gpibDeviceText(std::int32_t ioType, std::int32_t address, const QString& name);
QString noGpibDriverText();
