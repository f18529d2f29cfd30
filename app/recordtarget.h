// Where a recording may go: checked before anything else is done, so that a
// FIFO, a folder or a device is refused at once and never opened (opening a
// FIFO for writing would wait for a reader for ever).
#pragma once

#include <QString>

// Why Path cannot take a recording: a FIFO, a folder, a device, a socket, a
// symbolic link (the recorder does not write through one). Empty when Path
// is a regular file or does not exist yet.
QString recordTargetProblem(const QString& path);

// The file a recording goes to: Path itself when it does not exist or
// Overwrite is set, otherwise the first free name with "_1", "_2", ...
// before the extension, as reports are named.
QString recordFileName(const QString& path, bool overwrite);
