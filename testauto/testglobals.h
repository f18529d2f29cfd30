// The test automation's unit-level state: the run position and flags of the
// engine, the loop counters, the user variables, the stopwatch, the last
// evaluation and the report header values. They live outside the test
// window, so they keep their values from one opening of it to the next.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

constexpr std::int32_t GOTO_TABLE_SIZE = 211; // rows 0 .. 210

// Run position and flags.
extern std::int32_t N_COMMAND;
extern bool DO_COMMAND;
extern bool DO_COMMAND_DELAY;
extern std::int32_t COMMAND_DELAY;
extern bool DO_PAUSE;
extern bool DO_REPEAT_STEP;
extern bool DO_SINGLE_STEP;
extern std::int32_t LOWER_LIMIT_GOTO;
extern std::int32_t N_SINGLE_COMMAND;
extern bool INTERN_COMMAND;
extern std::array<std::int32_t, GOTO_TABLE_SIZE> GOTO_CNT;
extern std::array<bool, GOTO_TABLE_SIZE> DO_GOTO;

// The last evaluation.
extern QByteArray RECEIVE_STR; // the raw answer line, line end included
extern QString RESULT_STR;
extern double TEST_RESULT;
extern double LOWER_LIMIT;
extern double UPPER_LIMIT;
extern QString ERROR_STR;
extern bool EXT_DEVICE;
extern std::int32_t N_RESULT;

// User variables of the test language.
extern double USER_VAR1;
extern double USER_VAR2;
extern double USER_VAR3;
extern double USER_VAR4;
extern double USER_VAR5;
extern double USER_VAR6;
extern double USER_VAR7;
extern double USER_VAR8;
extern double USER_VAR9;
extern double USER_VAR10;
// USER_VAR1 .. USER_VAR10 by number (1 to 10).
double& userVar(std::int32_t number);

// Report header values.
extern QString REPORTER_NAME;
extern QString UNIT_NAME;
extern QString UNIT_SERIAL;

// Everything above back to its value at program start (for tests).
void resetTestGlobals();
