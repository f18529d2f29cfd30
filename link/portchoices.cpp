/*
 * Lists the COM ports a user can choose: first the entries handed in, then an offer of a free
 * number for each USB serial device no entry leads to yet, as far as the numbers reach. Devices
 * are compared by canonical path throughout, since one device can be reached through several
 * links. The list only proposes; a number is linked to its target by tezAssignPort().
 */
#include "portchoices.h"

#include "netportaddress.h"
#include "portnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <stdexcept>

namespace {

constexpr int highestPort = 256;

// canonicalFilePath() is empty for a path that does not exist, such as the link target of an
// unplugged device. The path itself then stands in, so that such entries do not all fall together
// under one empty key.
QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

QString describe(const QString& device, const SerialDeviceInfo& info) {
    QStringList parts;
    for (const QString& part : {info.manufacturer, info.description})
        if (!part.isEmpty())
            parts << part;
    if (!info.serialNumber.isEmpty())
        parts << "serial number " + info.serialNumber;
    return parts.isEmpty() ? device : device + ": " + parts.join(", ");
}

// A network port by its host and kind: "portserver-3:2001 (RFC 2217)".
QString describeNetwork(const QString& url) {
    const std::optional<NetPortAddress> address = parseNetPortUrl(url);
    if (!address)
        return url + " (no valid network port)";
    return address->hostAndPort() + " (" + address->kindText() + ")";
}

// Adds to Taken the numbers the port directory or a built-in port holds,
// and to Assigned the devices the directory's entries lead to.
void takeNumbersInUse(const QHash<QString, SerialDeviceInfo>& byDevice, QSet<int>& taken,
                      QSet<QString>& assigned) {
    for (int n = 1; n <= highestPort; ++n) {
        if (tezPortIsLinked(n)) {
            taken.insert(n);
            assigned.insert(canonical(tezPortDevicePath(n)));
        } else if (byDevice.contains("/dev/ttyS" + QString::number(n - 1))) {
            // Built-in ports count from 0, COM numbers from 1: /dev/ttyS0 holds COM1. The number
            // is held only if that device is among those listed.
            taken.insert(n);
        }
    }
}

QHash<QString, SerialDeviceInfo> devicesByPath(const QList<SerialDeviceInfo>& devices) {
    QHash<QString, SerialDeviceInfo> byDevice;
    for (const SerialDeviceInfo& info : devices)
        byDevice.insert(canonical(info.device), info);
    return byDevice;
}

} // namespace

// Returns the lowest number free in the entries, the port directory and the built-in ports, or 0
// when all 256 are held. An entry that is no number becomes 0 and so blocks nothing.
int tezFreePortNumber(const QStringList& portNumbers, const QList<SerialDeviceInfo>& devices) {
    QSet<int> taken;
    for (const QString& entry : portNumbers)
        taken.insert(entry.toInt());
    QSet<QString> assigned;
    takeNumbersInUse(devicesByPath(devices), taken, assigned);
    for (int n = 1; n <= highestPort; ++n)
        if (!taken.contains(n))
            return n;
    return 0;
}

QList<PortChoice> tezPortChoices(const QStringList& portNumbers,
                                 const QList<SerialDeviceInfo>& devices) {
    const QHash<QString, SerialDeviceInfo> byDevice = devicesByPath(devices);

    QList<PortChoice> choices;
    QSet<int> taken;
    for (const QString& entry : portNumbers) {
        PortChoice choice;
        choice.number = entry.toInt();
        choice.text = "COM" + entry;
        const QString url = tezPortNetworkTarget(choice.number);
        if (!url.isEmpty()) {
            choice.path = url;
            choice.details = describeNetwork(url);
        } else {
            choice.path = QDir::toNativeSeparators(tezPortDevicePath(choice.number));
            const QString device = canonical(choice.path);
            // For a device that is not listed, value() gives a default SerialDeviceInfo instead of
            // failing.
            choice.details = describe(device, byDevice.value(device));
        }
        choices.append(choice);
        taken.insert(choice.number);
    }

    // Runs after the loop above, so taken joins the entries handed in with what the directory
    // holds now, and no offer below reuses a number from either.
    QSet<QString> assigned;
    takeNumbersInUse(byDevice, taken, assigned);

    // Never goes back, since numbers are only added to taken. With 1, 2 and 4 taken, the first
    // device is offered COM3 and the second COM5.
    int next = 1;
    for (const SerialDeviceInfo& info : devices) {
        const QString device = canonical(info.device);
        if (!info.usb || assigned.contains(device))
            continue;
        while (next <= highestPort && taken.contains(next))
            ++next;
        // No number is left, so the remaining devices get no offer.
        if (next > highestPort)
            break;
        PortChoice choice;
        choice.number = next;
        choice.assign = true;
        choice.text = "assign to COM" + QString::number(next);
        // The by-id path is preferred because it follows the device, while a name like
        // /dev/ttyUSB0 depends on the order of plugging in.
        choice.path = info.byIdPath.isEmpty() ? info.device : info.byIdPath;
        choice.details = describe(info.device, info);
        choices.append(choice);
        taken.insert(next);
        // Keeps a device that is listed twice under different paths from being offered two
        // numbers.
        assigned.insert(device);
    }
    return choices;
}

void tezAssignPort(int number, const QString& target) {
    tezLinkPort(number, target);
}
