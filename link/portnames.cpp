#include "portnames.h"

#include "netportaddress.h"
#include "settingslocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

QString entryPath(int port) {
    return tezPortDirectory() + "/COM" + QString::number(port);
}

// A link's target as it is written: QFileInfo makes it an absolute path,
// which a URL is not.
QString linkText(const QString& path) {
    char target[4096];
    const ssize_t n = readlink(QFile::encodeName(path).constData(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
        return {};
    return QFile::decodeName(QByteArray(target, static_cast<qsizetype>(n)));
}

} // namespace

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
    const QFileInfo entry(entryPath(port));
    return entry.exists() || entry.isSymLink();
}

QString tezPortNetworkTarget(int port) {
    const QString target = linkText(entryPath(port));
    return isNetPortUrl(target) ? target : QString();
}

QString tezPortShownTarget(int port) {
    const QString url = tezPortNetworkTarget(port);
    return url.isEmpty() ? tezPortDevicePath(port) : url;
}

void tezLinkPort(int number, const QString& target) {
    const QString dir = tezPortDirectory();
    const QString entry = entryPath(number);
    if (tezPortIsLinked(number))
        throw std::runtime_error(("COM" + QString::number(number) +
                                  " is assigned already: " + QDir::toNativeSeparators(entry))
                                     .toStdString());
    if (!QDir().mkpath(dir))
        throw std::runtime_error(("Cannot create " + QDir::toNativeSeparators(dir)).toStdString());
    if (symlink(QFile::encodeName(target).constData(), QFile::encodeName(entry).constData()) != 0)
        throw std::runtime_error(("Cannot create " + QDir::toNativeSeparators(entry) + ": " +
                                  QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}

void tezAssignNetworkPort(int number, const QString& url) {
    QString why;
    if (!parseNetPortUrl(url, &why))
        throw std::runtime_error(why.toStdString());
    tezLinkPort(number, url);
}

QString tezPortDevicePath(int port) {
    if (tezPortIsLinked(port))
        return entryPath(port);
    // Widened: the most negative port number has no predecessor in 32 bits.
    return "/dev/ttyS" + QString::number(static_cast<qint64>(port) - 1);
}

QString portPathProblem(const QString& path) {
    if (isNetPortUrl(linkText(path)))
        return {};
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
