// The identity of the connected source as decoded from its identification
// and options answers; read by the information windows.
#pragma once

#include <QString>

extern QString ID_STR;
extern QString MAN_STR;
extern QString MOD_STR;
extern QString SER_STR;
extern QString REV_STR;
extern QString OPT_STR;

// Every identity string back to its value at program start (for tests).
void resetIdentityGlobals();
