/*
 * Sends commands to the power source over serial or GPIB and passes diagnostic lines to one sink.
 * directSend picks the link by SERIAL: a serial command is handed to COMMAND_PORT, while a GPIB
 * command runs its write and optional read under GPIBCALLINPROGRESS, which turns away a second
 * call meanwhile.
 */
#include "channel.h"

#include "comport.h"
#include "crossthread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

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
ComPort* COMMAND_PORT = nullptr;
ComPort* INSTRUMENT_PORT = nullptr;

namespace {

std::atomic<DiagnosticSink> diagnosticSink{nullptr};

// Clears GPIBCALLINPROGRESS again however the GPIB call ends.
class GpibCallScope {
public:
    // Not nestable: an inner scope's end would clear the flag under the outer call, so directSend
    // tests the flag before making one.
    GpibCallScope() { GPIBCALLINPROGRESS = true; }
    ~GpibCallScope() { GPIBCALLINPROGRESS = false; }
    GpibCallScope(const GpibCallScope&) = delete;
    GpibCallScope& operator=(const GpibCallScope&) = delete;
};

} // namespace

void setDiagnosticSink(DiagnosticSink sink) {
    diagnosticSink = sink;
}

void diagnosticLine(const QString& line) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the line goes to the sink on the calling thread.
    if (app && QThread::currentThread() != app->thread()) {
        // Written by the GPIB worker: the list belongs to the GUI thread.
        postToThreadOf(app, [line] { diagnosticLine(line); });
        return;
    }
    // Loaded once, so the pointer tested is the pointer called even if the sink changes in
    // between.
    if (const DiagnosticSink sink = diagnosticSink.load())
        sink(line);
}

bool directSend(const QByteArray& command, QByteArray* answer) {
    if (SERIAL) {
        if (!COMMAND_PORT)
            throw ComPortError("The command port does not exist");
        // True here means only that the port took the bytes; answer is not filled.
        COMMAND_PORT->sendStr(command);
        return true;
    }
    if (GPIBCALLINPROGRESS)
        return false;
    GpibCallScope scope;
    writeCommand(command);
    if (answer)
        readValue(*answer);
    return true;
}

// Only forgets the two ports: neither is closed or deleted.
void resetChannelGlobals() {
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
