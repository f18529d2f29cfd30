#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

[[noreturn]] void raise(const char* what, const QString& fileName, int error) {
    throw FileError(
        QStringLiteral("%1 file \"%2\": %3")
            .arg(QLatin1String(what), fileName, QString::fromLocal8Bit(std::strerror(error)))
            .toStdString());
}

// Closes the descriptor and removes the temporary file unless released.
class TemporaryFile {
public:
    TemporaryFile(QByteArray path, int fd) : path_(std::move(path)), fd_(fd) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.constData());
    }
    int fd() const { return fd_; }
    const QByteArray& path() const { return path_; }
    // Closes the descriptor; returns 0 or the errno of a failed close.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }
    void markRenamed() { renamed_ = true; }

private:
    QByteArray path_;
    int fd_;
    bool renamed_ = false;
};

int writeAll(int fd, const QByteArray& content) {
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// True when someone other than the user and the folder's owner can put
// entries into the folder at Path (its group or everyone may write there).
bool othersCanWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a save replaces: Name itself, or the file its chain of symbolic
// links ends at (which need not exist yet), so the link stays as editors keep
// it. As the kernel's protected-symlinks rule does, a link in a folder others
// can write is followed only when it belongs to the user or to the folder's
// owner: another user's link planted in a shared folder cannot send the
// content to the user's own files. Raises FileError on a loop or such a link.
QByteArray finalTarget(const QByteArray& name, const QString& fileName) {
    QByteArray path = name;
    // The system's own limit on links followed in one path.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat entry {};
        if (::lstat(path.constData(), &entry) != 0 || !S_ISLNK(entry.st_mode))
            return path;
        struct stat folder {};
        if (::stat(folderOf(path).constData(), &folder) != 0)
            raise("Cannot write", fileName, errno);
        if (othersCanWrite(folder) && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid)
            throw FileError(QStringLiteral("Cannot write file \"%1\": %2 is a symbolic link of "
                                           "another user in a folder others can write")
                                .arg(fileName, QFile::decodeName(path))
                                .toStdString());
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), link.data(), link.size());
        if (length < 0)
            raise("Cannot write", fileName, errno);
        link.truncate(length);
        if (!link.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = link;
    }
    raise("Cannot write", fileName, ELOOP);
}

[[noreturn]] void notRegular(const char* what, const QString& fileName) {
    throw FileError(QStringLiteral("%1 file \"%2\": not a regular file")
                        .arg(QLatin1String(what), fileName)
                        .toStdString());
}

// Content, complete and on the disk, in a new temporary file beside Target
// (named after it, cut to fit the system's name limit). Mode: the rights to
// give it, or -1 for the usual ones of a new file. Raises FileError naming
// FileName.
std::unique_ptr<TemporaryFile> writeTemporary(const QByteArray& target, int mode,
                                              const QByteArray& content, const QString& fileName) {
    const QByteArray folder = folderOf(target);
    QByteArray base = target.mid(target.lastIndexOf('/') + 1);
    const long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const qsizetype room = (nameMax > 0 ? nameMax : NAME_MAX) - 7;
    if (base.size() > room)
        base.truncate(room);
    QByteArray pattern = folder + '/' + base + ".XXXXXX";

    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        raise("Cannot create", fileName, errno);
    auto temporary = std::make_unique<TemporaryFile>(pattern, fd);

    // mkstemp creates 0600; a saved file gets the usual rights, or keeps the
    // permissions of a file of the user's it replaces.
    if (mode >= 0) {
        ::fchmod(temporary->fd(), static_cast<mode_t>(mode));
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(temporary->fd(), 0666 & ~mask);
    }

    if (const int error = writeAll(temporary->fd(), content))
        raise("Cannot write", fileName, error);
    if (::fsync(temporary->fd()) != 0)
        raise("Cannot write", fileName, errno);
    struct stat written {};
    if (::fstat(temporary->fd(), &written) != 0)
        raise("Cannot write", fileName, errno);
    if (written.st_size != static_cast<off_t>(content.size()))
        raise("Cannot write", fileName, EIO);
    if (const int error = temporary->close())
        raise("Cannot write", fileName, error);
    return temporary;
}

// The rename reaches the disk with the folder's entry. The file is complete
// and in place by now, so a folder that cannot be synced is no failure.
void syncFolder(const QByteArray& path) {
    const int folderFd = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

// Puts the complete temporary file in place as Name unless an entry of that
// name exists (EEXIST then). Where the file system cannot rename without
// replacing, a hard link does the same.
int putInPlaceIfFree(TemporaryFile& temporary, const QByteArray& name) {
    if (::renameat2(AT_FDCWD, temporary.path().constData(), AT_FDCWD, name.constData(),
                    RENAME_NOREPLACE) == 0) {
        temporary.markRenamed();
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(temporary.path().constData(), name.constData()) != 0)
        return errno;
    return 0; // the temporary name is removed with the temporary file
}

} // namespace

QString numberedFileName(const QString& fileName, int number) {
    if (number <= 0)
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = fileName.left(fileName.size() - suffix.size());
    return QStringLiteral("%1_%2%3").arg(stem).arg(number).arg(suffix);
}

void writeFileAtomically(const QString& fileName, const QByteArray& content) {
    const QByteArray target = finalTarget(QFile::encodeName(fileName), fileName);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        notRegular("Cannot write", fileName);
    // Set-id and sticky bits never pass on, nor the rights of someone else's
    // file.
    const int mode =
        exists && existing.st_uid == ::geteuid() ? static_cast<int>(existing.st_mode & 0777) : -1;
    const std::unique_ptr<TemporaryFile> temporary =
        writeTemporary(target, mode, content, fileName);
    if (::rename(temporary->path().constData(), target.constData()) != 0)
        raise("Cannot write", fileName, errno);
    temporary->markRenamed();
    syncFolder(target);
}

QString writeNewFileAtomically(const QString& fileName, const QByteArray& content) {
    const QByteArray first = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    const std::unique_ptr<TemporaryFile> temporary = writeTemporary(first, -1, content, fileName);
    for (int number = 0; number < MAX_NUMBERED_NAMES; ++number) {
        const QString name = numberedFileName(fileName, number);
        const int error = putInPlaceIfFree(*temporary, QFile::encodeName(name));
        if (error == 0) {
            syncFolder(first);
            return name;
        }
        if (error != EEXIST)
            raise("Cannot write", name, error);
    }
    raise("Cannot write", fileName, EEXIST);
}

void openForReading(QFile& file) {
    // Non-blocking, so a FIFO in place of a file cannot hang the program
    // before its type is seen.
    const QString fileName = file.fileName();
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        raise("Cannot open", fileName, errno);
    struct stat entry {};
    if (::fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) {
        ::close(fd);
        notRegular("Cannot open", fileName);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("Cannot open file \"%1\": %2")
                            .arg(fileName, file.errorString())
                            .toStdString());
    }
}

void openForWriting(QFile& file, QIODevice::OpenMode mode) {
    const QString fileName = file.fileName();
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            throw FileError(QStringLiteral("Cannot write file \"%1\": it is a symbolic link")
                                .arg(fileName)
                                .toStdString());
        // A FIFO without a reader answers ENXIO, a folder EISDIR.
        if (errno == ENXIO || errno == EISDIR)
            notRegular("Cannot write", fileName);
        raise("Cannot write", fileName, errno);
    }
    struct stat entry {};
    if (::fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) {
        ::close(fd);
        notRegular("Cannot write", fileName);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        raise("Cannot write", fileName, error);
    }
    if (!file.open(fd, QIODevice::WriteOnly | mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2")
                            .arg(fileName, file.errorString())
                            .toStdString());
    }
}

void writeNewFile(const QString& fileName, const QByteArray& content) {
    QFile file(fileName);
    openForWriting(file);
    if (file.write(content) != content.size() || !file.flush())
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2")
                            .arg(fileName, file.errorString())
                            .toStdString());
}

void checkReadError(const QFile& file) {
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\": %2")
                            .arg(file.fileName(), file.errorString())
                            .toStdString());
}
