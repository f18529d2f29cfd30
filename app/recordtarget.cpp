/*
 * Judges a recording's path by the type of the entry found there, without opening it, and picks
 * the name to write to. The first check gives a ready message or an empty string; the second
 * leaves the path alone when overwriting is wanted.
 */
#include "recordtarget.h"

#include "testreport.h"

#include <QFile>

#include <sys/stat.h>

QString recordTargetProblem(const QString& path) {
    // Any failure of lstat gives no problem here, not just a missing entry.
    struct stat entry {};
    // lstat: a link is not followed, so nothing behind it is touched.
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return {};
    if (S_ISREG(entry.st_mode))
        return {};
    // Stays as it is for types without a wording below, such as a socket.
    QString what = QStringLiteral("is not a regular file");
    if (S_ISLNK(entry.st_mode))
        what = QStringLiteral("is a symbolic link, not a regular file");
    else if (S_ISFIFO(entry.st_mode))
        what = QStringLiteral("is a FIFO, not a regular file");
    else if (S_ISDIR(entry.st_mode))
        what = QStringLiteral("is a folder, not a regular file");
    else if (S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode))
        what = QStringLiteral("is a device, not a regular file");
    return QStringLiteral("Cannot record to \"%1\": it %2").arg(path, what);
}

QString recordFileName(const QString& path, bool overwrite) {
    return overwrite ? path : unusedReportName(path);
}
