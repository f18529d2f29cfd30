#include "channel.h"

#include "tezcomport.h"

#include <utility>

std::int32_t IO_TYPE = 0;
bool SERIAL = true;
QString PORT_STR = QStringLiteral("2");
std::int32_t PORT_BAUD = 0;
std::int32_t GPIB_ADDR = 0;
QString GPIB_NAME = QStringLiteral("Device 1");
QString DEVICENAME = QStringLiteral("Device 1");
bool GPIB_DLL = false;
std::int32_t DEVHANDLE = 0;
bool GPIBCALLINPROGRESS = false;
QStringList PORTLIST;
bool PORT_INIT_OK = false;
TTezComPort* COMMAND_PORT = nullptr;
TTezComPort* INSTRUMENT_PORT = nullptr;

namespace {

TDiagnosticSink DiagnosticSink = nullptr;

// Clears GPIBCALLINPROGRESS again however the GPIB call ends.
class TGpibCallScope {
public:
    TGpibCallScope() { GPIBCALLINPROGRESS = true; }
    ~TGpibCallScope() { GPIBCALLINPROGRESS = false; }
    TGpibCallScope(const TGpibCallScope&) = delete;
    TGpibCallScope& operator=(const TGpibCallScope&) = delete;
};

} // namespace

void SetDiagnosticSink(TDiagnosticSink Sink) {
    DiagnosticSink = Sink;
}

void DiagnosticLine(const QString& Line) {
    if (DiagnosticSink)
        DiagnosticSink(Line);
}

bool DirectSend(const QByteArray& Command, QByteArray* Answer) {
    if (SERIAL) {
        if (!COMMAND_PORT)
            throw ETezComPort("The command port does not exist");
        COMMAND_PORT->SendStr(Command);
        return true;
    }
    if (GPIBCALLINPROGRESS)
        return false;
    TGpibCallScope Scope;
    WriteCommand(Command);
    if (Answer)
        ReadValue(*Answer);
    return true;
}

void ResetChannelGlobals() {
    IO_TYPE = 0;
    SERIAL = true;
    PORT_STR = QStringLiteral("2");
    PORT_BAUD = 0;
    GPIB_ADDR = 0;
    GPIB_NAME = QStringLiteral("Device 1");
    DEVICENAME = QStringLiteral("Device 1");
    GPIB_DLL = false;
    DEVHANDLE = 0;
    GPIBCALLINPROGRESS = false;
    PORTLIST.clear();
    PORT_INIT_OK = false;
    COMMAND_PORT = nullptr;
    INSTRUMENT_PORT = nullptr;
}
