/*
 * Turns a chain head into a line of text and back, and finds that line in a report's bytes. Input
 * that does not fit gives nullopt rather than an error.
 */
#include "chainhead.h"

#include <QList>
#include <QStringList>

#include <cstring>

QString ChainHead::text() const {
    return QStringLiteral("%1 %2").arg(position).arg(hash);
}

std::optional<ChainHead> ChainHead::fromText(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const std::int64_t position = parts[0].toLongLong(&ok);
    // toLongLong() also clears ok on overflow. Position 0 is refused, so the head of an empty
    // chain does not read back from its own text.
    if (!ok || position <= 0 || parts[1].size() != 64)
        return std::nullopt;
    return ChainHead{position, parts[1].toLower()};
}

std::optional<ChainHead> chainHeadInReport(const QByteArray& bytes) {
    // The sixth line, ended by CR LF, LF or CR as the file's other lines.
    qsizetype start = 0;
    for (int line = 0; line < 5 && start < bytes.size(); ++line) {
        while (start < bytes.size() && bytes[start] != '\n' && bytes[start] != '\r')
            ++start;
        // CR LF counts as one line end: in "a\r\nb" start goes from 1 to 2 here and to 3 below, at
        // the "b".
        if (start + 1 < bytes.size() && bytes[start] == '\r' && bytes[start + 1] == '\n')
            ++start;
        ++start;
    }
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    // With too few lines start is at or past the end, the line is empty and the prefix test fails.
    const QByteArray line = bytes.mid(start, end - start);
    if (!line.startsWith(REPORT_CHAIN_HEAD))
        return std::nullopt;
    return ChainHead::fromText(
        QString::fromLatin1(line.mid(static_cast<qsizetype>(std::strlen(REPORT_CHAIN_HEAD)))));
}
