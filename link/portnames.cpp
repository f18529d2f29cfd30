#include "portnames.h"

#include <QDir>
#include <QFileInfo>

QString TezPortDirectory() {
    const QByteArray Explicit = qgetenv("TEZ_PORT_DIR");
    if (!Explicit.isEmpty())
        return QString::fromLocal8Bit(Explicit);
    QString Config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (Config.isEmpty())
        Config = QDir::homePath() + "/.config";
    return Config + "/tez-control/ports";
}

bool TezPortIsLinked(int Port) {
    // A dangling link (adapter unplugged) still counts, so the open error
    // names the path the user configured.
    const QFileInfo Entry(TezPortDirectory() + "/COM" + QString::number(Port));
    return Entry.exists() || Entry.isSymLink();
}

QString TezPortDevicePath(int Port) {
    if (TezPortIsLinked(Port))
        return TezPortDirectory() + "/COM" + QString::number(Port);
    return "/dev/ttyS" + QString::number(Port - 1);
}
