/*
 * Judges a file by the owners of its directory entry and of what that leads to, and by the
 * latter's mode, giving the first objection as text.
 */
#include "filetrust.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool trustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

} // namespace

QString fileTrustProblem(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    struct stat entry {};
    if (::lstat(path.constData(), &entry) != 0)
        return QString();
    struct stat target {};
    if (::stat(path.constData(), &target) != 0)
        return QString();
    if (!trustedOwner(entry.st_uid) || !trustedOwner(target.st_uid))
        return QStringLiteral("it belongs to someone else");
    // Only the target's mode counts: a link's own bits read 0777 on Linux.
    if ((target.st_mode & S_IWOTH) != 0)
        return QStringLiteral("everyone may change it");
    return QString();
}
