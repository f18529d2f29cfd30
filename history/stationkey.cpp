/*
 * Keeps an Ed25519 key on disk as a hex seed and derives the key pair from it at each load.
 * loadOrCreate reads the seed through readKeyFile, which checks the opened file first; a missing
 * seed is drawn at random, put in place by createOnce and read back. New files are written whole
 * under a scratch name and then linked or renamed, so a reader does not meet a half-written one.
 * Failures leave as KeyError, mostly through refuse.
 */
#include "stationkey.h"

#include "settingslocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int SEED_BYTES = 32;
// A key file is one line of hex; anything longer is not ours.
constexpr qint64 KEY_FILE_LIMIT = 256;

// Has to run before other libsodium calls. The static makes it happen once, even with several
// threads; sodium_init() returns 1 when already started, hence >= 0.
void startSodium() {
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw KeyError("libsodium cannot be started");
}

// Being noreturn, it may end a function that returns a value, as in createOnce.
[[noreturn]] void refuse(const QString& file, const QString& why) {
    throw KeyError(QStringLiteral("Station key \"%1\" %2").arg(file, why).toStdString());
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes of a key file, or none when it does not exist. A link is not
// followed and a FIFO cannot block the open. A secret must be this user's
// and closed to everyone else, as ssh asks of its keys.
std::optional<QByteArray> readKeyFile(const QString& file, bool secret) {
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            refuse(file, QStringLiteral("is a symbolic link; it is not used"));
        refuse(file, QStringLiteral("cannot be read: %1").arg(systemReason(errno)));
    }
    struct stat entry {};
    // The checks use the open descriptor, not the name, so they hold for the very file that is
    // read, even if the name is changed meanwhile.
    if (::fstat(fd, &entry) != 0 || !S_ISREG(entry.st_mode)) {
        ::close(fd);
        refuse(file, QStringLiteral("is not a regular file; it is not used"));
    }
    if (secret && entry.st_uid != ::geteuid()) {
        ::close(fd);
        refuse(file, QStringLiteral("belongs to another user; it is not used"));
    }
    // Any bit for group or others refuses the file: 0644 & 077 is 044, while 0600 and 0400 give 0.
    if (secret && (entry.st_mode & 077) != 0) {
        ::close(fd);
        refuse(file, QStringLiteral("can be read or written by others (mode %1); it is not "
                                    "used until only its owner can (chmod 600)")
                         .arg(entry.st_mode & 0777, 4, 8, QLatin1Char('0')));
    }
    // Bounds the read to 257 bytes whatever the file's size; callers judge the content's length
    // after trimming.
    QByteArray bytes(KEY_FILE_LIMIT + 1, '\0');
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            refuse(file, QStringLiteral("cannot be read: %1").arg(systemReason(error)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// Hex text of Bytes long, else empty.
QByteArray fromHex(const QByteArray& text, int bytes) {
    // Trimming drops the line end, so 32 bytes need exactly 64 digits. With no characters to
    // ignore, sodium_hex2bin stops at the first one that is not hex, and the result is empty.
    const QByteArray trimmed = text.trimmed();
    QByteArray binary(bytes, '\0');
    std::size_t length = 0;
    if (trimmed.size() != 2 * bytes ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(binary.data()), binary.size(),
                       trimmed.constData(), static_cast<std::size_t>(trimmed.size()), nullptr,
                       &length, nullptr) != 0 ||
        length != static_cast<std::size_t>(bytes))
        return QByteArray();
    return binary;
}

// Content in a new file of its own in File's folder, with Mode, flushed to
// the disk; returns its name.
QString writeScratch(const QString& file, const QByteArray& content, mode_t mode) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        refuse(file, QStringLiteral("cannot be made: its folder cannot be created"));
    // In the same folder, so that link() and rename() stay within one file system. mkostemp()
    // replaces the X's in this buffer with the real name.
    QByteArray scratch = QFile::encodeName(folder + QStringLiteral("/.station-key-XXXXXX"));
    const int fd = ::mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0)
        refuse(file, QStringLiteral("cannot be made: %1").arg(systemReason(errno)));
    // Sets the exact mode whatever the umask, before any content is written.
    bool ok = ::fchmod(fd, mode) == 0;
    qint64 written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written,
                                  static_cast<size_t>(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, or the loop might not end.
        ok = n > 0;
        written += ok ? n : 0;
    }
    const int error = errno;
    // Flushed before a caller gives the file its final name, so that name does not come to stand
    // for content not yet on the disk.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(scratch.constData());
        refuse(file, QStringLiteral("cannot be made: %1").arg(systemReason(error)));
    }
    return QFile::decodeName(scratch);
}

// Puts Content at File unless a file is there already: false then. Two
// programs making the key at the same moment both end up using one.
bool createOnce(const QString& file, const QByteArray& content, mode_t mode) {
    const QString scratch = writeScratch(file, content, mode);
    const QByteArray from = QFile::encodeName(scratch);
    // link() fails with EEXIST when the name is taken, where rename() would replace an existing
    // key.
    const int linked = ::link(from.constData(), QFile::encodeName(file).constData());
    const int error = errno;
    ::unlink(from.constData());
    if (linked == 0)
        return true;
    if (error == EEXIST)
        return false;
    refuse(file, QStringLiteral("cannot be made: %1").arg(systemReason(error)));
}

// rename() swaps the file in one step: a reader sees the old content or the new.
void replaceFile(const QString& file, const QByteArray& content, mode_t mode) {
    const QString scratch = writeScratch(file, content, mode);
    if (::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(file).constData()) !=
        0) {
        const int error = errno;
        ::unlink(QFile::encodeName(scratch).constData());
        refuse(file, QStringLiteral("cannot be written: %1").arg(systemReason(error)));
    }
}

QString publicFile(const QString& keyFile) {
    return keyFile + QStringLiteral(".pub");
}

} // namespace

QString defaultStationKeyFile() {
    return userConfigFolder() + QStringLiteral("/station-key");
}

StationKey StationKey::loadOrCreate(const QString& keyFile) {
    startSodium();
    std::optional<QByteArray> text = readKeyFile(keyFile, true);
    if (!text) {
        unsigned char seed[SEED_BYTES];
        randombytes_buf(seed, sizeof seed);
        // 64 digits and the terminating zero that sodium_bin2hex writes, which then becomes the
        // line end.
        QByteArray hex(2 * SEED_BYTES + 1, '\0');
        sodium_bin2hex(hex.data(), static_cast<std::size_t>(hex.size()), seed, sizeof seed);
        sodium_memzero(seed, sizeof seed);
        hex.back() = '\n';
        const bool made = createOnce(keyFile, hex, 0600);
        sodium_memzero(hex.data(), static_cast<std::size_t>(hex.size()));
        // Read back even when made here: if another program was first, its key is the one to use,
        // and the file passes the same checks either way.
        text = readKeyFile(keyFile, true);
        if (!text)
            refuse(keyFile, made ? QStringLiteral("was made but is gone again")
                                 : QStringLiteral("cannot be read"));
    }
    QByteArray seed = fromHex(*text, SEED_BYTES);
    sodium_memzero(text->data(), static_cast<std::size_t>(text->size()));
    if (seed.isEmpty())
        refuse(keyFile, QStringLiteral("does not hold a key"));
    StationKey key;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // The same seed gives the same pair, so the seed is all that needs storing.
    crypto_sign_seed_keypair(publicKey, key.secret_.data(),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    sodium_memzero(seed.data(), static_cast<std::size_t>(seed.size()));
    key.publicKey_ = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    // The public half for those who may check the history but not sign it.
    const QByteArray published = key.publicKey_.toHex() + '\n';
    const std::optional<QByteArray> present = readKeyFile(publicFile(keyFile), false);
    // Replaces a public file that is missing or belongs to another seed; a matching one is left
    // alone, so a usual load writes nothing.
    if (!present || present->trimmed() != published.trimmed())
        replaceFile(publicFile(keyFile), published, 0644);
    return key;
}

// Each copy holds its own array and wipes it.
StationKey::~StationKey() {
    sodium_memzero(secret_.data(), secret_.size());
}

// Needs no startSodium(): an object comes from loadOrCreate, which has called it, or is a copy of
// one.
QByteArray StationKey::sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), secret_.data());
    return signature;
}

// The public file goes first, so a checker needs no access to the secret. A damaged one is refused
// without falling back to the secret.
QByteArray stationPublicKey(const QString& keyFile) {
    startSodium();
    if (const std::optional<QByteArray> text = readKeyFile(publicFile(keyFile), false)) {
        const QByteArray key = fromHex(*text, PUBLIC_KEY_BYTES);
        if (key.isEmpty())
            refuse(publicFile(keyFile), QStringLiteral("does not hold a public key"));
        return key;
    }
    // Looks for the secret first because loadOrCreate would make a new key if there were none. It
    // also writes the missing public file.
    if (readKeyFile(keyFile, true))
        return StationKey::loadOrCreate(keyFile).publicKey();
    refuse(keyFile, QStringLiteral("does not exist: this station has signed nothing yet"));
}

bool signatureValid(const QByteArray& publicKey, const QByteArray& message,
                    const QByteArray& signature) {
    startSodium();
    // libsodium reads 32 and 64 bytes whatever the arrays hold, so a shorter one would be read
    // past its end.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}
