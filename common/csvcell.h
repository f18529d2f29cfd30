// One cell of the program's CSV exports.
#pragma once

#include <QString>

// Quoted, with quotes doubled, when it holds a character with a code of 32
// or less, a quote or a comma; otherwise as it stands. Text that a
// spreadsheet would run as a formula (beginning with =, +, -, @, TAB or CR
// and not a number) gets a leading ', so a comment or an answer from a
// shared file cannot become one; numbers such as "-5" stay as they are.
QString csvField(const QString& cell);

// Text with each control character (line breaks, escape sequences, DEL and
// the C1 codes) replaced by Replacement: a name from a test file that is
// put into a file name or printed where a terminal would act on it.
QString controlCharactersReplaced(const QString& text, const QString& replacement);
