// Whether a settings file may be believed: one that someone else could have
// put there or changed (in a shared folder, or writable by all) could point
// the connection elsewhere or lift a station's limits.
#pragma once

#include <QString>

// Why File, as it is named (a link or the file itself), cannot be trusted:
// the link or its target belongs to a user other than this one (root's are
// trusted: it could change any file anyway), or everyone may write the
// target. Empty when it can be trusted, and for a file that is not there.
QString fileTrustProblem(const QString& file);
