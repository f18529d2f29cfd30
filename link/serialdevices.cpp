/*
 * Lists the serial ports Qt reports, matching each with its by-id link through the canonical
 * device path.
 */
#include "serialdevices.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

QList<SerialDeviceInfo> tezSerialDevices(const QString& byIdDir) {
    // Each by-id entry is a link to the device it names.
    QHash<QString, QString> byId;
    const QDir dir(byIdDir);
    // When several links lead to one device, the last by name wins. A missing folder gives no
    // entries, which leaves byIdPath empty.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        byId.insert(entry.canonicalFilePath(), entry.absoluteFilePath());

    QList<SerialDeviceInfo> devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        SerialDeviceInfo info;
        info.device = port.systemLocation();
        info.byIdPath = byId.value(QFileInfo(info.device).canonicalFilePath());
        info.manufacturer = port.manufacturer();
        info.description = port.description();
        info.serialNumber = port.serialNumber();
        info.usb = port.hasVendorIdentifier();
        devices.append(info);
    }
    return devices;
}
