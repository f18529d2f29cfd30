#include "statecommands.h"

#include "cp1252.h"
#include "link.h"
#include "sourcecontroller.h"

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

void sendStateCommand(SourceController& controller, const QByteArray& command) {
    Link& link = controller.link();
    // An open that fails is left for the send to report: a closed serial
    // port raises.
    link.open();
    // Released after the command, also when it waits for its turn.
    if (controller.sendCommand(command, QStringLiteral("states"), &controller,
                               [&link](const CommandResult&) { link.release(); }))
        link.release();
}
