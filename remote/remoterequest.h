// What a client's line asks for. Lines of the program's own subsystem
// (TEZC:...) and the few common SCPI commands a client needs for itself
// (SYST:ERR?, *CLS, *OPC?) are the program's and never reach the source;
// every other line is the source's, a query when it asks ("meas:volt?"),
// else a command.
//
// Headers match as SCPI matches them: any letter case, each keyword in its
// short form (the capitals of TEZControl: TEZC) or in full.
#pragma once

#include <QByteArray>
#include <QString>

enum class OwnCommand {
    SystemError,       // SYSTem:ERRor[:NEXT]?
    SystemErrorCount,  // SYSTem:ERRor:COUNt?
    ClearStatus,       // *CLS
    OperationComplete, // *OPC?
    Value,             // TEZControl:VALue? NAME
    ValueCatalog,      // TEZControl:VALue:CATalog?
    Age,               // TEZControl:AGE? NAME
    Link,              // TEZControl:LINK?
    Lock,              // TEZControl:LOCK
    Unlock,            // TEZControl:UNLock
    LockQuery,         // TEZControl:LOCK?
    TestRun,           // TEZControl:TEST:RUN "FILE.tst"
    TestAbort,         // TEZControl:TEST:ABORt
    TestStatus,        // TEZControl:TEST:STATus?
    RecordStart,       // TEZControl:RECord:STARt "FILE.csv"
    RecordStop,        // TEZControl:RECord:STOP
    RecordStatus,      // TEZControl:RECord:STATus?
    Poll,              // TEZControl:POLL ON|OFF
    PollQuery,         // TEZControl:POLL?
    ClientCount,       // TEZControl:CLIents?
};

struct RemoteRequest {
    enum class Kind {
        Empty,         // nothing but blanks: ignored
        SourceCommand, // Line goes to the source as a command
        SourceQuery,   // Line goes to the source, its answer back
        Own,           // Command, with its parameter
        Invalid,       // a line of the program's subsystem that is wrong: ErrorCode, Error
    };
    Kind kind = Kind::Empty;
    QByteArray line;
    // The line asks for an answer (its header ends in '?').
    bool query = false;
    OwnCommand command = OwnCommand::SystemError;
    // Name (VAL?, AGE?), file (TEST:RUN, REC:STAR) or "ON"/"OFF" (POLL).
    QString parameter;
    int errorCode = 0;
    QString error;
};

RemoteRequest parseRemoteLine(const QByteArray& line);

// Whether the source answers Line: the source's rule, a "?" at the end of
// a line without a ',' ("*idn?", "Sour:voltac?"; "SOUR:VOLTAC,230" is a
// command).
bool isSourceQuery(const QByteArray& line);

// Every own command's header in full with its parameter
// ("TEZControl:VALue? NAME"), for --help.
QStringList ownCommandHeaders();
