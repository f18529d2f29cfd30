#include "statecommands.h"

#include "channel.h"
#include "cp1252.h"

#include <array>

namespace {

struct TStateCommandForm {
    TStateAction Action;
    const char* Head;
    bool TakesNumber; // else the head is the whole command
};

constexpr std::array<TStateCommandForm, 3> STATE_COMMANDS = {{
    {TStateAction::Save, "*SAV,", true},
    {TStateAction::Recall, "*RCL,", true},
    {TStateAction::RecallZero, "*RCL,0", false},
}};

} // namespace

QByteArray StateCommand(TStateAction Action, const QString& Number) {
    for (const TStateCommandForm& F : STATE_COMMANDS) {
        if (F.Action == Action)
            return QByteArray(F.Head) + (F.TakesNumber ? ToCp1252(Number) : QByteArray()) + '\n';
    }
    return {};
}

void SendStateCommand(const QByteArray& Command) {
    if (!SERIAL)
        OpenDevice(GPIB_ADDR, IO_TYPE);
    DirectSend(Command);
    if (!SERIAL)
        ReleaseGpibDevice();
}
