/*
 * Takes a text file apart in steps that share no state: readFileBytes loads the raw bytes,
 * splitFileLines cuts them into lines and decodes each from CP1252, and splitFields divides one
 * line into a fixed number of fields.
 */
#include "textfile.h"

#include "atomicfile.h"
#include "cp1252.h"

#include <QFile>
#include <QFileInfo>

QString withDefaultSuffix(const QString& fileName, const QString& suffix) {
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

bool timeCellOk(const QString& time) {
    // The length test comes first because the indexes up to 8 must exist.
    return time.size() >= 9 && time[2] == QLatin1Char('.') && time[5] == QLatin1Char('.') &&
           time[8] == QLatin1Char('.');
}

QStringList splitFields(const QString& line, qsizetype fieldCount) {
    QStringList fields;
    qsizetype start = 0;
    // With fieldCount 3, "a;b;c;d" gives "a", "b" and "c;d", while "a" gives "a" and two empty
    // fields.
    while (fields.size() < fieldCount - 1) {
        const qsizetype separator = line.indexOf(QLatin1Char(';'), start);
        if (separator < 0)
            break;
        fields.append(line.mid(start, separator - start));
        start = separator + 1;
    }
    fields.append(line.mid(start));
    while (fields.size() < fieldCount)
        fields.append(QString());
    return fields;
}

QByteArray readFileBytes(const QString& fileName, qint64 maxBytes) {
    QFile file(fileName);
    openForReading(file);
    // A file that grows while it is read is cut one byte past the limit.
    const QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes + 1);
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        throw FileError(QStringLiteral("Cannot read file \"%1\": it is larger than %2 bytes")
                            .arg(fileName)
                            .arg(maxBytes)
                            .toStdString());
    // A failed read can return partial data that looks like a shorter file, so the error state is
    // checked before the bytes are handed out.
    checkReadError(file);
    return bytes;
}

QStringList splitFileLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        lines.append(fromCp1252(bytes.mid(start, end - start)));
        start = end + 1;
        // CR LF is one line end; without this extra step its LF would add an empty line.
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++start;
    }
    return lines;
}
