// The entries of the I/O dialog's port list: the COM numbers found, each
// with the device it reaches, and the USB adapters that have no COM number
// yet, offered as "assign to COM<N>". Assigning makes the COM<N> entry of
// the port directory (see portnames.h) a link to the adapter's stable name.
#pragma once

#include "serialdevices.h"

#include <QList>
#include <QString>
#include <QStringList>

struct PortChoice {
    int number = 0;
    bool assign = false; // an adapter offered for the number
    QString text;        // "COM3" or "assign to COM4"
    QString path;        // what the number opens, or (assign) what the link will point to
    QString details;     // device, maker, description, serial number
};

// PortNumbers are the numbers found at start-up, in list order; Devices is
// what the machine has. An adapter is unassigned when no port-directory
// entry leads to it; it gets the lowest number no entry, listed port or
// built-in port (a listed /dev/ttyS device) holds.
QList<PortChoice> tezPortChoices(const QStringList& portNumbers,
                                 const QList<SerialDeviceInfo>& devices);

// The lowest number that no listed port, port-directory entry or built-in
// port holds (a new network port's); 0 when all are taken.
int tezFreePortNumber(const QStringList& portNumbers, const QList<SerialDeviceInfo>& devices);

// Makes COM<Number> in the port directory a link to Target (creating the
// directory as needed). Raises std::runtime_error naming the entry when it
// exists already or cannot be made.
void tezAssignPort(int number, const QString& target);
