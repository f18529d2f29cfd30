// File helpers shared by the windows that keep tables in text files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QFile;

// A file that cannot be opened, read, created or written. The message names
// the file and the system's reason.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens File (its name already set) for reading, or raises EFileError.
void OpenForReading(QFile& File);
// Raises EFileError when the last read of File failed.
void CheckReadError(const QFile& File);

// Writes the whole content to a temporary file beside FileName and renames
// it over FileName, so a failed write leaves the previous file as it was.
// Raises EFileError.
void WriteFileAtomically(const QString& FileName, const QByteArray& Content);

// FileName with "." + Suffix appended when the typed name has no extension.
QString WithDefaultSuffix(const QString& FileName, const QString& Suffix);

// The fields of a ";"-separated line: split at the first FieldCount - 1
// separators (further ";" stay in the last field), padded with empty
// fields to FieldCount.
QStringList SplitFields(const QString& Line, qsizetype FieldCount);

// True when the time cell has its separators where hh.mm.ss.mmm puts them:
// "." as the 3rd, 6th and 9th character.
bool TimeCellOk(const QString& Time);
