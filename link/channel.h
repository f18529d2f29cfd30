// The command channel to the power source, shared by every window: the
// connection globals, the GPIB device operations, and the direct-send rule
// that the sequence, test, terminal and states windows use.
//
// All of it runs on the GUI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class ComPort;

// I/O type: 0 serial, 1 GPIB device by name, 2 GPIB device by primary address.
extern std::int32_t IO_TYPE;
extern bool SERIAL;
extern QString PORT_STR;
extern std::int32_t PORT_BAUD;
extern std::int32_t GPIB_ADDR;
extern QString GPIB_NAME;
extern QString DEVICENAME;
extern bool GPIB_DLL;
extern std::int32_t DEVHANDLE;
extern bool GPIBCALLINPROGRESS;
extern QStringList PORTLIST;
extern bool PORT_INIT_OK;

// The main window's command port (sourcePort); nullptr while there is none.
extern ComPort* COMMAND_PORT;
// The main window's port for an external instrument (instrumentPort).
extern ComPort* INSTRUMENT_PORT;

// GPIB device operations (no-ops while GPIB_DLL is false).
void openDevice(std::int32_t GPIBADDR, std::int32_t IOTYPE);
// The same with the device name given (by the GPIB queue, which reads it
// on the GUI thread when the open is posted).
void openDevice(std::int32_t GPIBADDR, std::int32_t IOTYPE, const QString& name);
// Releases the open device (ibonl(ud, 0)) and forgets its handle, so the
// next openDevice opens the device anew.
void newDevice();
void writeCommand(const QByteArray& COMMANDSTR);
void readValue(QByteArray& READSTR);
void prntErrs(const QString& ERRMSG);
// Device clear then go-to-local on DEVHANDLE, bracketed by GPIBCALLINPROGRESS;
// skipped while another GPIB call is in progress or without the library.
void releaseGpibDevice();
// Device clear then go-to-local on DEVHANDLE without the flag (the GPIB
// worker's job; no-op without the library).
void clearAndGoToLocal();

// Where diagnostic lines go (the terminal window's hidden errBox); set by the
// window that owns the list. Without a sink the lines are dropped. Lines
// written on another thread (the GPIB worker) are handed to the GUI thread.
using DiagnosticSink = void (*)(const QString& line);
void setDiagnosticSink(DiagnosticSink sink);
void diagnosticLine(const QString& line);

// Direct send: on a serial link sendStr on COMMAND_PORT (raises ComPortError
// when the port is closed); on GPIB only when no GPIB call is in progress,
// bracketing writeCommand (and readValue for a query) with
// GPIBCALLINPROGRESS. Returns false when the command was dropped. A GPIB
// answer is stored in *Answer when given.
bool directSend(const QByteArray& command, QByteArray* answer = nullptr);

// Puts every global above back to its value at program start (for tests).
void resetChannelGlobals();
