// Readable failure messages for Qt strings in this program's tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void printTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void printTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

// Quotes each entry and puts a blank after it, as in {"a" "b" }, so that empty entries and blanks
// inside an entry stay visible in a failure message.
inline void printTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (const QString& text : list)
        *out << '"' << text.toStdString() << "\" ";
    *out << '}';
}
