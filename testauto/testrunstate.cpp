/*
 * Maps user variable numbers 1 to 10 to array indexes 0 to 9, checked.
 */
#include "testrunstate.h"

#include <stdexcept>

double& TestRunState::userVariable(std::int32_t number) {
    if (number < 1 || number > USER_VARIABLE_COUNT)
        throw std::out_of_range("user variable number out of range");
    return userVariables[static_cast<std::size_t>(number - 1)];
}
