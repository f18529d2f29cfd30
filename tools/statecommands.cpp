#include "statecommands.h"

#include "channel.h"
#include "cp1252.h"
#include "gpibqueue.h"

#include <array>

namespace {

struct StateCommandForm {
    StateAction action;
    const char* head;
    bool takesNumber; // else the head is the whole command
};

constexpr std::array<StateCommandForm, 3> STATE_COMMANDS = {{
    {StateAction::Save, "*SAV,", true},
    {StateAction::Recall, "*RCL,", true},
    {StateAction::RecallZero, "*RCL,0", false},
}};

} // namespace

QByteArray stateCommand(StateAction action, const QString& number) {
    for (const StateCommandForm& f : STATE_COMMANDS) {
        if (f.action == action)
            return QByteArray(f.head) + (f.takesNumber ? toCp1252(number) : QByteArray()) + '\n';
    }
    return {};
}

void sendStateCommand(const QByteArray& command) {
    if (SERIAL) {
        directSend(command);
        return;
    }
    postGpibOpen(GPIB_ADDR, IO_TYPE);
    postGpibSend(command, false);
    postGpibRelease();
}
