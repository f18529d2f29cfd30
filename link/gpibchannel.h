// GPIB side of the command channel beyond the operations in channel.h.
#pragma once

// The start-up probe of the driver library: true when GPIB can be used.
// A library that lacks entry points the program calls counts as absent; one
// diagnostic line then names the library file and the missing entries.
bool probeGpibLibrary();
