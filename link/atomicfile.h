// Writing and reading whole files, for every file the program keeps.
//
// A save never leaves a truncated or empty file behind: the content goes to
// a temporary file beside the target, every write is checked, the data is
// flushed to the disk and its size compared, and only then is the temporary
// file renamed over the target. On any failure the temporary file is
// removed, the target keeps its previous bytes and FileError names the file
// and the system's reason ("No space left on device").
//
// A symbolic link is saved through: its final target gets the new content and
// the link stays, as editors save; in a folder others can write, only a link
// of the user's or of the folder's owner is followed. Anything but an absent
// or regular file (a FIFO, a folder, a device) is refused as "not a regular
// file".
#pragma once

#include <QByteArray>
#include <QIODevice>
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

// How many numbered names writeNewFileAtomically tries after FileName.
inline constexpr int MAX_NUMBERED_NAMES = 10000;
// FileName with "_" and Number before its extension ("unit_2.rpt");
// FileName itself for 0.
QString numberedFileName(const QString& fileName, int number);
// Writes Content as writeFileAtomically does, but never replaces a file: it
// goes to FileName, or to the first of numberedFileName(FileName, 1, 2, ...)
// that is free at the moment it is put in place, so two programs saving under
// one name at once both keep their file. No link is followed. Returns the
// name written. Raises FileError.
QString writeNewFileAtomically(const QString& fileName, const QByteArray& content);

// Opens File (its name already set) for reading, or raises FileError; a
// FIFO, folder or device is "not a regular file".
void openForReading(QFile& file);
// Creates or empties File (its name already set) for writing new content
// with the extra Mode flags, or raises FileError: a symbolic link is not
// followed and anything but a regular file is refused, so a link planted in
// a shared folder cannot send the content elsewhere.
void openForWriting(QFile& file, QIODevice::OpenMode mode = {});
// Writes Content to a file opened with openForWriting. Raises FileError.
void writeNewFile(const QString& fileName, const QByteArray& content);
// Raises FileError when the last read of File failed.
void checkReadError(const QFile& file);
