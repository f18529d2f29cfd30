/*
 * Builds the status bar's link texts from the values passed in, keeping no state between calls.
 */
#include "linktext.h"

namespace {
const QString DOT = QStringLiteral(" \u00b7 ");
}

QString serialPollingText(const QString& port, const QString& device, double cycleSeconds) {
    QString text = "COM" + port + ' ' + device + DOT + "polling";
    // Always two decimals: 1.7 gives "1.70 s cycle".
    if (cycleSeconds > 0)
        text += DOT + QString::number(cycleSeconds, 'f', 2) + " s cycle";
    return text;
}

QString gpibDeviceText(std::int32_t ioType, std::int32_t address, const QString& name) {
    // Any type but 1 takes the address form, so type 0 with address 5 also gives "GPIB 0:5".
    return ioType == 1 ? "GPIB " + name : "GPIB 0:" + QString::number(address);
}

QString gpibPollingText(std::int32_t ioType, std::int32_t address, const QString& name) {
    return gpibDeviceText(ioType, address, name) + DOT + "polling";
}

QString noGpibDriverText() {
    return QStringLiteral(
        "GPIB: no driver library (TEZ_GPIB_LIBRARY, libgpib.so.0, libni4882.so tried)");
}
