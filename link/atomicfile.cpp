#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

void writeFileAtomically(const QString& fileName, const QByteArray& content) {
    const QByteArray target = QFile::encodeName(fileName);
    const QFileInfo info(fileName);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray pattern = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";

    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        raise("Cannot create", fileName, errno);
    TemporaryFile temporary(pattern, fd);

    // mkstemp creates 0600; a saved file gets the usual rights, or keeps
    // those of the file it replaces.
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        ::fchmod(temporary.fd(), existing.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(temporary.fd(), 0666 & ~mask);
    }

    if (const int error = writeAll(temporary.fd(), content))
        raise("Cannot write", fileName, error);
    if (::fsync(temporary.fd()) != 0)
        raise("Cannot write", fileName, errno);
    struct stat written {};
    if (::fstat(temporary.fd(), &written) != 0)
        raise("Cannot write", fileName, errno);
    if (written.st_size != static_cast<off_t>(content.size()))
        raise("Cannot write", fileName, EIO);
    if (const int error = temporary.close())
        raise("Cannot write", fileName, error);
    if (::rename(temporary.path().constData(), target.constData()) != 0)
        raise("Cannot write", fileName, errno);
    temporary.markRenamed();

    // The rename reaches the disk with the folder's entry. The file is complete
    // and in place by now, so a folder that cannot be synced is no failure.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void openForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\": %2")
                            .arg(file.fileName(), file.errorString())
                            .toStdString());
}

void checkReadError(const QFile& file) {
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\": %2")
                            .arg(file.fileName(), file.errorString())
                            .toStdString());
}
