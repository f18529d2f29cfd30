// The serial devices present on this machine, as Qt lists them, with the
// stable /dev/serial/by-id name that udev gives each USB adapter.
#pragma once

#include <QList>
#include <QString>

#include <functional>

struct SerialDeviceInfo {
    QString device;   // /dev/ttyUSB0
    QString byIdPath; // /dev/serial/by-id/usb-..., empty when udev made none
    QString manufacturer;
    QString description;
    QString serialNumber;
    bool usb = false; // a USB adapter (Qt knows its vendor id)

    bool operator==(const SerialDeviceInfo& other) const {
        return device == other.device && byIdPath == other.byIdPath &&
               manufacturer == other.manufacturer && description == other.description &&
               serialNumber == other.serialNumber && usb == other.usb;
    }
};

// Where a list of devices comes from; tests hand in their own.
using SerialDeviceLister = std::function<QList<SerialDeviceInfo>()>;

// Every serial device QSerialPortInfo reports, by-id names from ByIdDir.
QList<SerialDeviceInfo> tezSerialDevices(const QString& byIdDir = "/dev/serial/by-id");
