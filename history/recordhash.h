// The SHA-256 over a history record's fields that the chain links and the
// station key signs.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Fields joined so that no two different lists give the same bytes: each
// is its UTF-8 length in decimal, ":", and its UTF-8 bytes.
class RecordHash {
public:
    RecordHash& operator<<(const QString& field);
    RecordHash& operator<<(std::int64_t number) { return *this << QString::number(number); }
    // Fields already joined that way (by SQLite), as they are.
    RecordHash& append(const QString& fields);
    // The 32 bytes of the hash; the input is cleared for the next record.
    QByteArray take();
    QString takeHex() { return QString::fromLatin1(take().toHex()); }

private:
    QByteArray input_;
};

// SHA-256 of Bytes in lower-case hex.
QString sha256Hex(const QByteArray& bytes);
