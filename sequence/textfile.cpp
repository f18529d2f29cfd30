/*
 * Reads and writes whole files and cuts their text into lines and fields. Reading goes from
 * readFileBytes to splitFileLines, which decodes Windows-1252, and on to splitFields for the cells
 * of a line. File failures are raised as EFileError, while odd text raises nothing: short lines
 * are padded and a malformed time merely answers false.
 */
#include "textfile.h"

#include "cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void openForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\": %2")
                             .arg(file.fileName(), file.errorString())
                             .toStdString());
}

void checkReadError(const QFile& file) {
    // readAll has no error result of its own, so the file's error state is the only sign of a
    // broken read.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\": %2")
                             .arg(file.fileName(), file.errorString())
                             .toStdString());
}

void writeFileAtomically(const QString& fileName, const QByteArray& content) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\": %2")
                             .arg(fileName, file.errorString())
                             .toStdString());
    // A short write skips the commit, and QSaveFile then drops its temporary file, leaving the old
    // file in place.
    if (file.write(content) != content.size() || !file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\": %2")
                             .arg(fileName, file.errorString())
                             .toStdString());
}

QString withDefaultSuffix(const QString& fileName, const QString& suffix) {
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

bool timeCellOk(const QString& time) {
    return time.size() >= 9 && time[2] == QLatin1Char('.') && time[5] == QLatin1Char('.') &&
           time[8] == QLatin1Char('.');
}

// With three fields, "a;b;c;d" gives "a", "b" and "c;d", while "a" gives "a" and two empty fields.
QStringList splitFields(const QString& line, qsizetype fieldCount) {
    QStringList fields;
    qsizetype start = 0;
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

QByteArray readFileBytes(const QString& fileName) {
    QFile file(fileName);
    openForReading(file);
    const QByteArray bytes = file.readAll();
    checkReadError(file);
    return bytes;
}

// LF, CR and CR LF each end a line. "a", CR LF, "b", CR LF gives two lines, with no empty one
// after the last line end; an empty line in between is kept.
QStringList splitFileLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        lines.append(fromCp1252(bytes.mid(start, end - start)));
        start = end + 1;
        // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line.
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++start;
    }
    return lines;
}
