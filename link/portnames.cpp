#include "portnames.h"

#include <QDir>
#include <QFileInfo>

QString tezPortDirectory() {
    const QByteArray explicitChoice = qgetenv("TEZ_PORT_DIR");
    if (!explicitChoice.isEmpty())
        return QString::fromLocal8Bit(explicitChoice);
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = QDir::homePath() + "/.config";
    return config + "/tez-control/ports";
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
