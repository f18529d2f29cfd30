// Run-time binding of the GPIB driver library (NI-488.2 interface).
//
// The library is loaded with dlopen: the file named by TEZ_GPIB_LIBRARY, else
// linux-gpib's libgpib.so.0, else NI's libni4882.so. Without one the program
// runs with the serial link only. All calls are made on the GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// 0 loaded and bound; -1 no library found; -2 found but an entry point the
// program calls is missing (the library is released again).
int loadDLL();
// 0 released one reference; -1 no library was ever loaded.
int freeDLL();

// After loadDLL returned -2: the missing required entry points and the file.
QStringList gpibMissingEntries();
QString gpibLibraryFile();

// Thin wrappers. Called without a bound entry they do not call through: the
// status word then has ERR set and the error code stays EDVR.
std::int32_t IBSTA();
std::int32_t IBERR();
std::int32_t IBCNT();
std::int32_t IBCLR(std::int32_t UD);
std::int32_t IBDEV(std::int32_t UD, std::int32_t PAD, std::int32_t SAD, std::int32_t TMO,
                   std::int32_t EOT, std::int32_t EOS);
std::int32_t IBFIND(const QByteArray& UDNAME);
std::int32_t IBLOC(std::int32_t UD);
// Optional entry: a library without it keeps its descriptors.
std::int32_t IBONL(std::int32_t UD, std::int32_t VALUE);
std::int32_t IBRD(std::int32_t UD, char* RDBUF, std::int32_t COUNT);
std::int32_t IBTMO(std::int32_t UD, std::int32_t VALUE);
std::int32_t IBWRT(std::int32_t UD, const char* WRTBUF, std::int32_t COUNT);
