// Start-up globals the main window sets and the test engine reads.
#pragma once

#include <QString>

// Folder of the program's executable, with a trailing separator.
extern QString FILE_PATH;
// Today's date in the system's short date format.
extern QString DATE_STR;
