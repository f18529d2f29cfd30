#include "portnames.h"

#include <QFileInfo>
#include <QStandardPaths>

QString tezPortDirectory() {
    const QString explicitChoice = qEnvironmentVariable("TEZ_PORT_DIR");
    if (!explicitChoice.isEmpty())
        return explicitChoice;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/tez-control/ports";
}

bool tezPortIsLinked(int port) {
    // A dangling link (adapter unplugged) still counts, so the open error
    // names the path the user configured.
    const QFileInfo entry(tezPortDirectory() + "/COM" + QString::number(port));
    return entry.exists() || entry.isSymLink();
}

QString tezPortDevicePath(int port) {
    if (tezPortIsLinked(port))
        return tezPortDirectory() + "/COM" + QString::number(port);
    // Widened: the most negative port number has no predecessor in 32 bits.
    return "/dev/ttyS" + QString::number(static_cast<qint64>(port) - 1);
}
