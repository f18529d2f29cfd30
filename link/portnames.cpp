#include "portnames.h"

#include "settingslocation.h"

#include <QFileInfo>

#include <sys/stat.h>

QString tezPortDirectory() {
    // A relative name counts from the folder the program runs in: handed on
    // as it is, the serial port would look for it under /dev.
    const QString explicitChoice = qEnvironmentVariable("TEZ_PORT_DIR");
    if (!explicitChoice.isEmpty())
        return QFileInfo(explicitChoice).absoluteFilePath();
    return userConfigFolder() + QStringLiteral("/ports");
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

QString portPathProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return "link to " + info.symLinkTarget() + " which does not exist";
    if (!info.exists())
        return QStringLiteral("does not exist");
    struct stat s {};
    if (stat(QFile::encodeName(path).constData(), &s) != 0)
        return QStringLiteral("cannot be examined");
    if (S_ISCHR(s.st_mode))
        return {};
    if (S_ISDIR(s.st_mode))
        return QStringLiteral("is a directory, not a serial port");
    if (S_ISFIFO(s.st_mode))
        return QStringLiteral("is a FIFO, not a serial port");
    if (S_ISREG(s.st_mode))
        return QStringLiteral("is a regular file, not a serial port");
    return QStringLiteral("is not a serial port");
}
