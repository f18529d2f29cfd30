/*
 * Joins a record's fields in one buffer and hashes them at take(), so the order in which a caller
 * adds them counts as much as their text.
 */
#include "recordhash.h"

#include <QCryptographicHash>

RecordHash& RecordHash::operator<<(const QString& field) {
    const QByteArray bytes = field.toUtf8();
    // The length counts bytes, not characters: "é" has length 2.
    input_ += QByteArray::number(bytes.size());
    input_ += ':';
    input_ += bytes;
    return *this;
}

RecordHash& RecordHash::append(const QString& fields) {
    input_ += fields.toUtf8();
    return *this;
}

QByteArray RecordHash::take() {
    const QByteArray hash = QCryptographicHash::hash(input_, QCryptographicHash::Sha256);
    input_.truncate(0);
    return hash;
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
