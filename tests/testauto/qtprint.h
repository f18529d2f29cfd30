// Readable failure messages for Qt strings in this program's tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& Bytes, std::ostream* Out) {
    *Out << '"' << Bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& List, std::ostream* Out) {
    *Out << '{';
    for (const QString& Text : List)
        *Out << '"' << Text.toStdString() << "\" ";
    *Out << '}';
}
