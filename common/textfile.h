// File helpers shared by the windows that keep tables in text files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// fileName with "." + Suffix appended when the typed name has no extension.
QString withDefaultSuffix(const QString& fileName, const QString& suffix);

// The fields of a ";"-separated line: split at the first fieldCount - 1
// separators (further ";" stay in the last field), padded with empty
// fields to fieldCount.
QStringList splitFields(const QString& line, qsizetype fieldCount);

// True when the time cell has its separators where hh.mm.ss.mmm puts them:
// "." as the 3rd, 6th and 9th character.
bool timeCellOk(const QString& time);

// The whole file; raises FileError when it cannot be opened or read, or
// when it is larger than maxBytes (when given), before reading it.
QByteArray readFileBytes(const QString& fileName, qint64 maxBytes = -1);
// The file's lines without their line ends (CR LF, LF or a lone CR, as
// editors on other systems leave them); a last line without line end counts,
// an empty end after the last line end does not.
QStringList splitFileLines(const QByteArray& bytes);
