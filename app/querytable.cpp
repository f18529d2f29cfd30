#include "querytable.h"

namespace {

// Letter case is part of each query: the source is sent them as written.
struct Query {
    const char* text;
    // The unit of the answer's number for slots whose answer fills a field;
    // "" a bare number, nullptr not checked.
    const char* unit;
};

constexpr Query QUERIES[] = {
    {"\n", nullptr},             // 0 never sent
    {"*tez?\n", nullptr},        // 1 status word
    {"outp:stat?\n", nullptr},   // 2
    {"wave:STAT?\n", nullptr},   // 3
    {"meas:volt?\n", "V"},       // 4 phase 1 measured values
    {"meas:curr?\n", "A"},       //
    {"meas:pow?\n", "W"},        //
    {"meas:va?\n", "VA"},        //
    {"meas:currp?\n", "A"},      //
    {"meas:pfact?\n", ""},       //
    {"meas:cfact?\n", ""},       //
    {"meas:revpow?\n", "W"},     // 11
    {"meas2:volt?\n", "V"},      // 12 phase 2
    {"meas2:curr?\n", "A"},      //
    {"meas2:pow?\n", "W"},       //
    {"meas2:va?\n", "VA"},       //
    {"meas2:currp?\n", "A"},     //
    {"meas2:pfact?\n", ""},      //
    {"meas2:cfact?\n", ""},      //
    {"meas2:revpow?\n", "W"},    // 19
    {"meas3:volt?\n", "V"},      // 20 phase 3
    {"meas3:curr?\n", "A"},      //
    {"meas3:pow?\n", "W"},       //
    {"meas3:va?\n", "VA"},       //
    {"meas3:currp?\n", "A"},     //
    {"meas3:pfact?\n", ""},      //
    {"meas3:cfact?\n", ""},      //
    {"meas3:revpow?\n", "W"},    // 27
    {"SOUR:CURRCLR\n", nullptr}, // 28 only when a peak-current clear is pending
    {"", nullptr},               // 29 the pending one-shot command goes here
    {"\n", nullptr},             // 30 never sent
    {"*idn?\n", nullptr},        // 31
    {"*opt?\n", nullptr},        // 32
    {"outp:ot1?\n", nullptr},    // 33 only with the option OT1
    {"Sour:voltac?\n", "V"},     // 34 all-phase setpoints
    {"Sour:voltdc?\n", "V"},     //
    {"Sour:curr?\n", "A"},       //
    {"Sour:freq?\n", "Hz"},      //
    {"Sour:phas?\n", ""},        //
    {"wave:gain?\n", ""},        //
    {"Sour:powmax?\n", "W"},     // 40
    {"outp:stat?\n", nullptr},   // 41
    {"outp:phason?\n", nullptr}, //
    {"outp:aux?\n", nullptr},    //
    {"sour:currmax?\n", "A"},    // 44
    {"sour:currtime?\n", "s"},
    {"Sour1:voltac?\n", "V"}, // 46 per-phase setpoints
    {"Sour2:voltac?\n", "V"}, //
    {"Sour3:voltac?\n", "V"}, //
    {"Sour1:voltdc?\n", "V"}, //
    {"Sour2:voltdc?\n", "V"}, //
    {"Sour3:voltdc?\n", "V"}, //
    {"Sour1:curr?\n", "A"},   //
    {"Sour2:curr?\n", "A"},   //
    {"Sour3:curr?\n", "A"},   //
    {"Sour1:freq?\n", "Hz"},  //
    {"Sour2:freq?\n", "Hz"},  //
    {"Sour3:freq?\n", "Hz"},  //
    {"Sour1:phas?\n", ""},    //
    {"Sour2:phas?\n", ""},    //
    {"Sour3:phas?\n", ""},    //
    {"wave:gain1?\n", ""},    //
    {"wave:gain2?\n", ""},    //
    {"wave:gain3?\n", ""},    // 63
};

static_assert(std::size(QUERIES) == 64);

} // namespace

CommandTable makeCommandTable() {
    CommandTable table;
    for (std::size_t i = 0; i < std::size(QUERIES); ++i)
        table[i] = QUERIES[i].text;
    return table;
}

const char* slotAnswerUnit(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= std::size(QUERIES))
        return nullptr;
    return QUERIES[slot].unit;
}
