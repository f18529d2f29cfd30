// Writing and reading whole files, for every file the program keeps.
//
// A save never leaves a truncated or empty file behind: the content goes to
// a temporary file beside the target, every write is checked, the data is
// flushed to the disk and its size compared, and only then is the temporary
// file renamed over the target. On any failure the temporary file is
// removed, the target keeps its previous bytes and FileError names the file
// and the system's reason ("No space left on device").
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

class QFile;

// A file that cannot be opened, read, created or written. The message names
// the file and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces fileName with content as described above. Raises FileError.
void writeFileAtomically(const QString& fileName, const QByteArray& content);

// Opens File (its name already set) for reading, or raises FileError.
void openForReading(QFile& file);
// Raises FileError when the last read of File failed.
void checkReadError(const QFile& file);
