// The serial ports and devices as they are now, looked up off the GUI thread:
// the probe opens every candidate port and asks the system for its devices,
// which may take a while on a machine with many ports.
#pragma once

#include "serialdevices.h"

#include <QStringList>

#include <functional>

class QObject;

struct PortSurvey {
    // The COM numbers that can be opened now, in order.
    QStringList portNumbers;
    QList<SerialDeviceInfo> devices;
};

using PortLister = std::function<QStringList()>;

// Surveys on a pool thread and hands the result to Done on the GUI thread,
// unless Context is gone by then. The listers run on that thread too; empty
// ones stand for the probe of this machine's ports and Qt's device list.
void surveyPortsInBackground(const PortLister& ports, const SerialDeviceLister& devices,
                             QObject* context, std::function<void(const PortSurvey& survey)> done);

// The port list after a survey: Found, plus the ports this program holds
// open itself (the probe cannot open those), in order.
QStringList portsWithHeld(const QStringList& found, const QList<int>& held);
