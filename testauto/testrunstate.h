// What a test engine keeps between ticks: the run position and flags, the
// loop counters, the user variables, the stopwatch, the last evaluation and
// the report header values.
//
// An engine has one of its own, or runs on one that outlives it: the main
// window keeps one for the test window, so variables, the stopwatch and the
// rest keep their values from one opening of the window to the next.
//
// GUI thread only.
#pragma once

#include "stopwatch.h"

#include <QString>

#include <array>
#include <cstdint>

constexpr std::int32_t GOTO_TABLE_SIZE = 211; // rows 0 .. 210
constexpr std::int32_t USER_VARIABLE_COUNT = 10;

struct TestRunState {
    // Run position and flags.
    std::int32_t currentStep = 0;
    // The current step's command is sent in this tick; false while a step's
    // duration counts down and after the test ended.
    bool commandDue = false;
    // A step's duration is counting down, in ticks left.
    bool countingDown = false;
    std::int32_t ticksLeft = 0;
    bool paused = false;
    bool repeatingStep = false;
    bool singleStepping = false;
    // The step a failed limit jumps to at the next advance; 0: none.
    std::int32_t jumpTarget = 0;
    // Where Single Step (and Start without "Start at Step 1") goes on after.
    std::int32_t resumeStep = 0;
    // The current step is handled inside the engine: nothing is sent.
    bool internalStep = false;
    // Per "GOTO" row: the jumps it has left, and whether its count is read
    // from the table again at its next visit (the loop was passed or a new
    // run began).
    std::array<std::int32_t, GOTO_TABLE_SIZE> jumpsLeft{};
    std::array<bool, GOTO_TABLE_SIZE> reloadJumpCount{};

    // The last evaluation.
    QString resultText; // the part of the answer that was read
    double measured = 0.0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    QString errorMark; // "Error!" after a failed limit, else empty
    // The answer comes from an external instrument (its format differs).
    bool externalAnswer = false;
    // The result table's row the next result goes to.
    std::int32_t nextResultRow = 1;

    // The user variables of the test language, "@VAR01" at index 0.
    std::array<double, USER_VARIABLE_COUNT> userVariables{};
    Stopwatch stopwatch;
    // The stopwatch reading (ms) a "UACTIME" step waits for.
    double uacTimeMs = 0.0;

    // Report header values.
    QString reporterName;
    QString unitName;
    QString unitSerial;

    // User variable Number (1 to 10); raises std::out_of_range otherwise.
    double& userVariable(std::int32_t number);
};
