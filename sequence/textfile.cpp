#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

void OpenForReading(QFile& File) {
    if (!File.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\": %2")
                             .arg(File.fileName(), File.errorString())
                             .toStdString());
}

void CheckReadError(const QFile& File) {
    if (File.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file \"%1\": %2")
                             .arg(File.fileName(), File.errorString())
                             .toStdString());
}

void WriteFileAtomically(const QString& FileName, const QByteArray& Content) {
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\": %2")
                             .arg(FileName, File.errorString())
                             .toStdString());
    if (File.write(Content) != Content.size() || !File.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\": %2")
                             .arg(FileName, File.errorString())
                             .toStdString());
}

QString WithDefaultSuffix(const QString& FileName, const QString& Suffix) {
    if (FileName.isEmpty() || !QFileInfo(FileName).suffix().isEmpty())
        return FileName;
    return FileName + QLatin1Char('.') + Suffix;
}

bool TimeCellOk(const QString& Time) {
    return Time.size() >= 9 && Time[2] == QLatin1Char('.') && Time[5] == QLatin1Char('.') &&
           Time[8] == QLatin1Char('.');
}

QStringList SplitFields(const QString& Line, qsizetype FieldCount) {
    QStringList Fields;
    qsizetype Start = 0;
    while (Fields.size() < FieldCount - 1) {
        const qsizetype Separator = Line.indexOf(QLatin1Char(';'), Start);
        if (Separator < 0)
            break;
        Fields.append(Line.mid(Start, Separator - Start));
        Start = Separator + 1;
    }
    Fields.append(Line.mid(Start));
    while (Fields.size() < FieldCount)
        Fields.append(QString());
    return Fields;
}
