// The station's Ed25519 signing key (libsodium), which signs every closed
// record of its history.
//
// The key is made at its first use: the secret in KeyFile, readable by its
// owner alone (mode 0600), and the public key in KeyFile + ".pub" for those
// who check the history without being its owner. A secret file that others
// can read, that belongs to someone else or that is not a regular file is
// refused, never used. The secret never leaves this class: nothing prints,
// logs or stores it elsewhere.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>

class KeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int PUBLIC_KEY_BYTES = 32;
constexpr int SIGNATURE_BYTES = 64;

// $XDG_CONFIG_HOME/tez-control/station-key.
QString defaultStationKeyFile();

class StationKey {
public:
    // Reads the key in KeyFile, making it first when there is none. Raises
    // KeyError naming the file and the reason.
    static StationKey loadOrCreate(const QString& keyFile);
    ~StationKey();
    StationKey(const StationKey& other) = default;
    StationKey& operator=(const StationKey& other) = default;

    const QByteArray& publicKey() const { return publicKey_; }
    QString publicKeyHex() const { return QString::fromLatin1(publicKey_.toHex()); }
    // The 64-byte Ed25519 signature of Message.
    QByteArray sign(const QByteArray& message) const;

private:
    StationKey() = default;

    std::array<unsigned char, 64> secret_{};
    QByteArray publicKey_;
};

// The public key of the key in KeyFile: from KeyFile + ".pub", else from
// the secret when it can be read. Raises KeyError when there is neither.
QByteArray stationPublicKey(const QString& keyFile);

// True when Signature is PublicKey's Ed25519 signature of Message. Safe to
// call from several threads at once.
bool signatureValid(const QByteArray& publicKey, const QByteArray& message,
                    const QByteArray& signature);
