/*
 * Defines the shared run state with its start values, reaches the user variables by number through
 * userVar(), and puts everything back with resetTestGlobals(). The start values stand twice, in
 * the definitions and in the reset, so a new or changed variable needs both places.
 */
#include "testglobals.h"

#include <stdexcept>

std::int32_t N_COMMAND = 0;
bool DO_COMMAND = false;
bool DO_COMMAND_DELAY = false;
std::int32_t COMMAND_DELAY = 0;
bool DO_PAUSE = false;
bool DO_REPEAT_STEP = false;
bool DO_SINGLE_STEP = false;
std::int32_t LOWER_LIMIT_GOTO = 0;
std::int32_t N_SINGLE_COMMAND = 0;
bool INTERN_COMMAND = false;
std::array<std::int32_t, GOTO_TABLE_SIZE> GOTO_CNT{};
std::array<bool, GOTO_TABLE_SIZE> DO_GOTO{};

QByteArray RECEIVE_STR;
QString RESULT_STR;
double TEST_RESULT = 0.0;
double LOWER_LIMIT = 0.0;
double UPPER_LIMIT = 0.0;
QString ERROR_STR;
bool EXT_DEVICE = false;
// Starts at 1, unlike the other numbers here; the reset must do the same.
std::int32_t N_RESULT = 1;

double USER_VAR1 = 0.0;
double USER_VAR2 = 0.0;
double USER_VAR3 = 0.0;
double USER_VAR4 = 0.0;
double USER_VAR5 = 0.0;
double USER_VAR6 = 0.0;
double USER_VAR7 = 0.0;
double USER_VAR8 = 0.0;
double USER_VAR9 = 0.0;
double USER_VAR10 = 0.0;

QString REPORTER_NAME;
QString UNIT_NAME;
QString UNIT_SERIAL;

double& userVar(std::int32_t number) {
    static double* const vars[] = {&USER_VAR1, &USER_VAR2, &USER_VAR3, &USER_VAR4, &USER_VAR5,
                                   &USER_VAR6, &USER_VAR7, &USER_VAR8, &USER_VAR9, &USER_VAR10};
    // Numbers count from 1: 10 reaches vars[9], while 0 and 11 throw instead of reading outside
    // the array.
    if (number < 1 || number > 10)
        throw std::out_of_range("user variable number out of range");
    return *vars[number - 1];
}

void resetTestGlobals() {
    N_COMMAND = 0;
    DO_COMMAND = false;
    DO_COMMAND_DELAY = false;
    COMMAND_DELAY = 0;
    DO_PAUSE = false;
    DO_REPEAT_STEP = false;
    DO_SINGLE_STEP = false;
    LOWER_LIMIT_GOTO = 0;
    N_SINGLE_COMMAND = 0;
    INTERN_COMMAND = false;
    GOTO_CNT.fill(0);
    DO_GOTO.fill(false);
    RECEIVE_STR.clear();
    RESULT_STR.clear();
    TEST_RESULT = 0.0;
    LOWER_LIMIT = 0.0;
    UPPER_LIMIT = 0.0;
    ERROR_STR.clear();
    EXT_DEVICE = false;
    N_RESULT = 1;
    // The bounds must stay within what userVar() accepts, or its exception would leave the header
    // values below uncleared.
    for (std::int32_t number = 1; number <= 10; ++number)
        userVar(number) = 0.0;
    REPORTER_NAME.clear();
    UNIT_NAME.clear();
    UNIT_SERIAL.clear();
}
