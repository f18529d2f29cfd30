// The GPIB device operations of the command channel and their diagnostics.
#include "channel.h"
#include "cp1252.h"
#include "gpib32.h"
#include "gpibchannel.h"
#include "ni488.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr std::array<std::pair<std::int32_t, const char*>, 16> StatusNames = {{
    {ERR, " ERR"}, {TIMO, " TMO"}, {EEND, " END"}, {SRQI, " SRQI"}, {RQS, " RQS"},
    {SPOLL, " SPOLL"}, {EVENT, " EVENT"}, {CMPL, " CMPL"}, {LOK, " LOK"}, {REM, " REM"},
    {CIC, " CIC"}, {ATN, " ATN"}, {TACS, " TACS"}, {LACS, " LACS"}, {DTAS, " DTAS"},
    {DCAS, " DCAS"},
}};

constexpr std::array<std::pair<std::int32_t, const char*>, 16> ErrorNames = {{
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

void Lines(std::initializer_list<QString> Texts) {
    for (const QString& T : Texts)
        DiagnosticLine(T);
}

} // namespace

bool ProbeGpibLibrary() {
    const int Result = LoadDLL();
    if (Result == -1)
        return false;
    if (Result == -2) {
        DiagnosticLine("GPIB is off: the driver library " + GpibLibraryFile() +
                       " lacks the entry points " + GpibMissingEntries().join(", "));
        return false;
    }
    FreeDLL();
    return true;
}

void OpenDevice(std::int32_t GPIBADDR, std::int32_t IOTYPE) {
    if (DEVHANDLE > 0)
        return;
    if (IOTYPE == 1 && GPIB_DLL)
        DEVHANDLE = IBFIND(ToCp1252(DEVICENAME));
    if (IOTYPE == 2 && GPIB_DLL) {
        DEVHANDLE = IBDEV(0, GPIBADDR, 0, T10s, 1, 0);
        if (DEVHANDLE < 0 && IBERR() == EDVR) {
            Lines({"IBFIND Couldn't find device " + DEVICENAME,
                   "   Make sure that you have assigned the name " + DEVICENAME,
                   "   to the meter with the CBCONF.EXE program.  Make sure that",
                   "   the meter is configured for the address that you specified",
                   "   with CBCONF.EXE.", ""});
        } else if (DEVHANDLE < 0 && IBERR() == ECFG) {
            Lines({"Board type is incorrect",
                   "   The board type specified in GPIB.CFG does not match the installed",
                   "   board.  Run CBCONF.EXE and check the board type that is set there.",
                   "   Make sure that it matches the type of board that is installed in",
                   "   your system.", ""});
        } else {
            IBTMO(DEVHANDLE, T3s);
        }
    }
}

void NewDevice() { DEVHANDLE = 0; }

void WriteCommand(const QByteArray& COMMANDSTR) {
    if (!GPIB_DLL)
        return;
    const auto Length = static_cast<std::int32_t>(COMMANDSTR.size());
    IBWRT(DEVHANDLE, COMMANDSTR.constData(), Length);
    if (IBCNT() != Length || (IBSTA() & ERR) != 0)
        PrntErrs("IBWRT failed while writing " + FromCp1252(COMMANDSTR));
}

void ReadValue(QByteArray& READSTR) {
    if (DEVHANDLE == 0)
        return;
    // One byte more than is read, so the answer is always terminated.
    std::array<char, 201> Buffer{};
    IBRD(DEVHANDLE, Buffer.data(), 200);
    if (IBCNT() == 0 || (IBSTA() & ERR) != 0)
        PrntErrs("IBRD failed");
    READSTR = QByteArray(Buffer.data(), static_cast<int>(std::strlen(Buffer.data())));
}

void PrntErrs(const QString& ERRMSG) {
    const std::int32_t Status = IBSTA();
    const std::int32_t Error = IBERR();
    const std::int32_t Count = IBCNT();
    QString StatusLine = "   IBSTA=";
    for (const auto& [Bit, Name] : StatusNames) {
        if ((Status & Bit) != 0)
            StatusLine += QString::fromLatin1(Name);
    }
    QString ErrorLine = "   IBERR=";
    for (const auto& [Code, Name] : ErrorNames) {
        if (Error == Code)
            ErrorLine += QString::fromLatin1(Name);
    }
    Lines({ERRMSG, StatusLine, ErrorLine, "   IBCNT=" + QString::number(Count)});
}

void ReleaseGpibDevice() {
    if (SERIAL || GPIBCALLINPROGRESS)
        return;
    GPIBCALLINPROGRESS = true;
    if (GPIB_DLL) {
        IBCLR(DEVHANDLE);
        IBLOC(DEVHANDLE);
    }
    GPIBCALLINPROGRESS = false;
}
