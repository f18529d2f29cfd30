// The GPIB device operations of the command channel and their diagnostics.
#include "gpibchannel.h"
#include "channel.h"
#include "cp1252.h"
#include "gpib32.h"
#include "ni488.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// Bit masks, so several can match one status word. The names are printed in table order, and each
// brings its own leading space.
constexpr std::array<std::pair<std::int32_t, const char*>, 16> statusNames = {{
    {ERR, " ERR"},
    {TIMO, " TMO"},
    {EEND, " END"},
    {SRQI, " SRQI"},
    {RQS, " RQS"},
    {SPOLL, " SPOLL"},
    {EVENT, " EVENT"},
    {CMPL, " CMPL"},
    {LOK, " LOK"},
    {REM, " REM"},
    {CIC, " CIC"},
    {ATN, " ATN"},
    {TACS, " TACS"},
    {LACS, " LACS"},
    {DTAS, " DTAS"},
    {DCAS, " DCAS"},
}};

// Plain codes, not bits: they are compared for equality. EDVR is 0 and could not be found with a
// mask.
constexpr std::array<std::pair<std::int32_t, const char*>, 16> errorNames = {{
    {EDVR, " EDVR <DOS Error>"},
    {ECIC, " ECIC <Not CIC>"},
    {ENOL, " ENOL <No Listener>"},
    {EADR, " EADR <Address Error>"},
    {EARG, " EARG <Invalid Arguments>"},
    {ESAC, " ESAC <Not System Controller>"},
    {EABO, " EABO <Operation aborted>"},
    {ENEB, " ENEB <No GPIB board>"},
    {EOIP, " EOIP <Async I/I in progress>"},
    {ECAP, " ECAP <No Capability>"},
    {EFSO, " EFSO <File Error>"},
    {EBUS, " EBUS <Command error>"},
    {ESTB, " ESTB <Status byte lost>"},
    {ESRQ, " ESRQ <SRQ Stuck On>"},
    {ETAB, " ETAB <Table Overflow>"},
    {ECFG, " ECFG <Incorrect board>"},
}};

void lines(std::initializer_list<QString> texts) {
    for (const QString& t : texts)
        diagnosticLine(t);
}

} // namespace

bool probeGpibLibrary() {
    const int result = loadDLL();
    if (result == -1)
        return false;
    if (result == -2) {
        diagnosticLine("GPIB is off: the driver library " + gpibLibraryFile() +
                       " lacks the entry points " + gpibMissingEntries().join(", "));
        return false;
    }
    // The probe gives its reference back, so a user of the library has to load it again. After -2
    // there is nothing to free, as loadDLL has already closed the library.
    freeDLL();
    return true;
}

void openDevice(std::int32_t GPIBADDR, std::int32_t IOTYPE) {
    openDevice(GPIBADDR, IOTYPE, DEVICENAME);
}

// Does nothing while a device is open, whatever address or name is passed: newDevice has to come
// first to change it. Zero or a negative handle lets a new attempt through.
void openDevice(std::int32_t GPIBADDR, std::int32_t IOTYPE, const QString& name) {
    if (DEVHANDLE > 0)
        return;
    if (IOTYPE == 1 && GPIB_DLL)
        DEVHANDLE = IBFIND(toCp1252(name));
    if (IOTYPE == 2 && GPIB_DLL) {
        // Board 0, no secondary address, 10 s time-out, EOI sent with the last byte, no
        // end-of-string character. IBERR below has to be read before any further operation
        // replaces the error.
        DEVHANDLE = IBDEV(0, GPIBADDR, 0, t10s, 1, 0);
        if (DEVHANDLE < 0 && IBERR() == EDVR) {
            lines({"IBFIND Couldn't find device " + name,
                   "   Make sure that you have assigned the name " + name,
                   "   to the meter with the CBCONF.EXE program.  Make sure that",
                   "   the meter is configured for the address that you specified",
                   "   with CBCONF.EXE.", ""});
        } else if (DEVHANDLE < 0 && IBERR() == ECFG) {
            lines({"Board type is incorrect",
                   "   The board type specified in GPIB.CFG does not match the installed",
                   "   board.  Run CBCONF.EXE and check the board type that is set there.",
                   "   Make sure that it matches the type of board that is installed in",
                   "   your system.", ""});
        } else {
            // Opening is given 10 s; transfers afterwards get 3 s.
            IBTMO(DEVHANDLE, t3s);
        }
    }
}

void newDevice() {
    // The old descriptor is released, so long test loops that change the
    // device never run out of the driver's descriptors.
    if (DEVHANDLE > 0 && GPIB_DLL)
        IBONL(DEVHANDLE, 0);
    // Zero means no device: readValue then returns at once and openDevice may open again.
    DEVHANDLE = 0;
}

void writeCommand(const QByteArray& COMMANDSTR) {
    if (!GPIB_DLL)
        return;
    const auto length = static_cast<std::int32_t>(COMMANDSTR.size());
    IBWRT(DEVHANDLE, COMMANDSTR.constData(), length);
    // A short transfer counts as a failure even without ERR: of a 6-byte command with 4 bytes
    // taken, IBCNT gives 4.
    if (IBCNT() != length || (IBSTA() & ERR) != 0)
        prntErrs("IBWRT failed while writing " + fromCp1252(COMMANDSTR));
}

void readValue(QByteArray& READSTR) {
    // Without a device READSTR keeps its old content.
    if (DEVHANDLE == 0)
        return;
    // One byte more than is read, so the answer is always terminated.
    std::array<char, 201> buffer{};
    IBRD(DEVHANDLE, buffer.data(), 200);
    if (IBCNT() == 0 || (IBSTA() & ERR) != 0)
        prntErrs("IBRD failed");
    // The answer ends at its first zero byte, so binary data would be cut there. After an error
    // this still hands on what arrived, possibly nothing.
    READSTR = QByteArray(buffer.data(), static_cast<int>(std::strlen(buffer.data())));
}

void prntErrs(const QString& ERRMSG) {
    // All three values are fetched before anything is printed, so they belong to the same call. A
    // status of 0xC100, for example, gives " ERR TMO CMPL".
    const std::int32_t status = IBSTA();
    const std::int32_t error = IBERR();
    const std::int32_t count = IBCNT();
    QString statusLine = "   IBSTA=";
    for (const auto& [bit, name] : statusNames) {
        if ((status & bit) != 0)
            statusLine += QString::fromLatin1(name);
    }
    QString errorLine = "   IBERR=";
    for (const auto& [code, name] : errorNames) {
        if (error == code)
            errorLine += QString::fromLatin1(name);
    }
    lines({ERRMSG, statusLine, errorLine, "   IBCNT=" + QString::number(count)});
}

void clearAndGoToLocal() {
    if (GPIB_DLL) {
        IBCLR(DEVHANDLE);
        IBLOC(DEVHANDLE);
    }
}

void releaseGpibDevice() {
    // The flag keeps this from cutting into a GPIB call that is under way, and is set here in turn
    // for the two calls below.
    if (SERIAL || GPIBCALLINPROGRESS)
        return;
    GPIBCALLINPROGRESS = true;
    clearAndGoToLocal();
    GPIBCALLINPROGRESS = false;
}
