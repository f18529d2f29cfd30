/*
 * Operates one GPIB device through the wrappers of gpib32.h and reports failures as text lines to
 * a DiagnosticSink. The handle carries the state: positive is an open device, zero none, negative
 * a failed attempt. open leaves a positive handle alone, so forget has to come before a change of
 * device. write and read look at the wrappers' status right after their transfer, because the next
 * operation replaces it. Failures are not thrown or returned: a caller sees them only in the
 * diagnostics.
 */
#include "gpibdevice.h"
#include "cp1252.h"
#include "gpib32.h"
#include "ni488.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// Tested bit by bit, so one status word can yield several names, joined by their leading spaces.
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

} // namespace

bool probeGpibLibrary(const DiagnosticSink& diagnostics) {
    const int result = loadDLL();
    if (result == -1)
        return false;
    if (result == -2) {
        // The sink may be empty; the result is false either way.
        if (diagnostics)
            diagnostics("GPIB is off: the driver library " + gpibLibraryFile() +
                        " lacks the entry points " + gpibMissingEntries().join(", "));
        return false;
    }
    // Only a trial: the reference goes back, so the library does not stay loaded on account of the
    // probe.
    freeDLL();
    return true;
}

GpibDevice::GpibDevice(DiagnosticSink diagnostics) : diagnostics_(std::move(diagnostics)) {}

void GpibDevice::lines(std::initializer_list<QString> texts) {
    if (!diagnostics_)
        return;
    for (const QString& t : texts)
        diagnostics_(t);
}

void GpibDevice::open(std::int32_t address, std::int32_t ioType, const QString& name) {
    if (handle_ > 0)
        return;
    if (ioType == IO_GPIB_BY_NAME && libraryLoaded_)
        handle_ = IBFIND(toCp1252(name));
    if (ioType == IO_GPIB_BY_ADDRESS && libraryLoaded_) {
        // 10 s is the limit during opening, cut to 3 s below for the transfers. The 1 asks for EOI
        // with the last byte; the final 0 means no end-of-string character.
        handle_ = IBDEV(0, address, 0, t10s, 1, 0);
        // The handle is tested first: IBERR says something about this call only if it failed.
        if (handle_ < 0 && IBERR() == EDVR) {
            lines({"IBFIND Couldn't find device " + name,
                   "   Make sure that you have assigned the name " + name,
                   "   to the meter with the CBCONF.EXE program.  Make sure that",
                   "   the meter is configured for the address that you specified",
                   "   with CBCONF.EXE.", ""});
        } else if (handle_ < 0 && IBERR() == ECFG) {
            lines({"Board type is incorrect",
                   "   The board type specified in GPIB.CFG does not match the installed",
                   "   board.  Run CBCONF.EXE and check the board type that is set there.",
                   "   Make sure that it matches the type of board that is installed in",
                   "   your system.", ""});
        } else {
            IBTMO(handle_, t3s);
        }
    }
}

void GpibDevice::forget() {
    // The old descriptor is released, so long test loops that change the
    // device never run out of the driver's descriptors.
    if (handle_ > 0 && libraryLoaded_)
        IBONL(handle_, 0);
    // Also clears a negative handle left by a failed open, so that read returns at once.
    handle_ = 0;
}

void GpibDevice::write(const QByteArray& command) {
    if (!libraryLoaded_)
        return;
    const auto length = static_cast<std::int32_t>(command.size());
    IBWRT(handle_, command.constData(), length);
    // Both tests are needed: a device that takes 4 of 6 bytes may leave ERR clear, and only the
    // count shows it.
    if (IBCNT() != length || (IBSTA() & ERR) != 0)
        printErrors("IBWRT failed while writing " + fromCp1252(command));
}

QByteArray GpibDevice::read() {
    if (handle_ == 0)
        return {};
    // One byte more than is read, so the answer is always terminated.
    std::array<char, 201> buffer{};
    IBRD(handle_, buffer.data(), 200);
    if (IBCNT() == 0 || (IBSTA() & ERR) != 0)
        printErrors("IBRD failed");
    // Cut at the first zero byte; an answer of "12", a zero byte and "34" comes back as "12". A
    // failed read still returns the bytes that arrived.
    return QByteArray(buffer.data(), static_cast<int>(std::strlen(buffer.data())));
}

void GpibDevice::printErrors(const QString& message) {
    // Fetched together before the sink is called, since a sink that used the GPIB wrappers would
    // change them.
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
    lines({message, statusLine, errorLine, "   IBCNT=" + QString::number(count)});
}

void GpibDevice::clearAndGoToLocal() {
    // The device is cleared first and then handed back to its front panel; the results of both
    // calls are ignored.
    if (libraryLoaded_) {
        IBCLR(handle_);
        IBLOC(handle_);
    }
}
