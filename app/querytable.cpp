#include "querytable.h"

namespace {

// Letter case is part of each query: the source is sent them as written.
constexpr const char* QUERIES[] = {
    "\n",              // 0 never sent
    "*tez?\n",         // 1 status word
    "outp:stat?\n",    // 2
    "wave:STAT?\n",    // 3
    "meas:volt?\n",    // 4 phase 1 measured values
    "meas:curr?\n",    //
    "meas:pow?\n",     //
    "meas:va?\n",      //
    "meas:currp?\n",   //
    "meas:pfact?\n",   //
    "meas:cfact?\n",   //
    "meas:revpow?\n",  // 11
    "meas2:volt?\n",   // 12 phase 2
    "meas2:curr?\n",   //
    "meas2:pow?\n",    //
    "meas2:va?\n",     //
    "meas2:currp?\n",  //
    "meas2:pfact?\n",  //
    "meas2:cfact?\n",  //
    "meas2:revpow?\n", // 19
    "meas3:volt?\n",   // 20 phase 3
    "meas3:curr?\n",   //
    "meas3:pow?\n",    //
    "meas3:va?\n",     //
    "meas3:currp?\n",  //
    "meas3:pfact?\n",  //
    "meas3:cfact?\n",  //
    "meas3:revpow?\n", // 27
    "SOUR:CURRCLR\n",  // 28 only when a peak-current clear is pending
    "",                // 29 the pending one-shot command goes here
    "\n",              // 30 never sent
    "*idn?\n",         // 31
    "*opt?\n",         // 32
    "outp:ot1?\n",     // 33 only with the option OT1
    "Sour:voltac?\n",  // 34 all-phase setpoints
    "Sour:voltdc?\n",  //
    "Sour:curr?\n",    //
    "Sour:freq?\n",    //
    "Sour:phas?\n",    //
    "wave:gain?\n",    //
    "Sour:powmax?\n",  // 40
    "outp:stat?\n",    // 41
    "outp:phason?\n",  //
    "outp:aux?\n",     //
    "sour:currmax?\n", // 44
    "sour:currtime?\n",
    "Sour1:voltac?\n", // 46 per-phase setpoints
    "Sour2:voltac?\n", //
    "Sour3:voltac?\n", //
    "Sour1:voltdc?\n", //
    "Sour2:voltdc?\n", //
    "Sour3:voltdc?\n", //
    "Sour1:curr?\n",   //
    "Sour2:curr?\n",   //
    "Sour3:curr?\n",   //
    "Sour1:freq?\n",   //
    "Sour2:freq?\n",   //
    "Sour3:freq?\n",   //
    "Sour1:phas?\n",   //
    "Sour2:phas?\n",   //
    "Sour3:phas?\n",   //
    "wave:gain1?\n",   //
    "wave:gain2?\n",   //
    "wave:gain3?\n",   // 63
};

static_assert(std::size(QUERIES) == 64);

} // namespace

CommandTable makeCommandTable() {
    CommandTable table;
    for (std::size_t i = 0; i < std::size(QUERIES); ++i)
        table[i] = QUERIES[i];
    return table;
}
