// One cell of the program's CSV exports.
#pragma once

#include <QString>

// Quoted, with quotes doubled, when it holds a character with a code of 32
// or less, a quote or a comma; otherwise as it stands.
QString csvField(const QString& cell);
