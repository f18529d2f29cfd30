#include "gpib32.h"

#include "ni488.h"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The published export names, in lookup order. Rows ending in "A" are the
// ANSI forms of NI's library; linux-gpib exports the same function without
// the "A", which is tried first. The status-variable rows are bound when
// present but never read: the variables' types differ between libraries, so
// status comes from the Thread* functions.
constexpr std::array<const char*, 80> EntryNames = {
    "user_ibsta", "user_iberr", "user_ibcnt", "user_ibcnt", "ibask", "ibbnaA", "ibcac",
    "ibclr", "ibcmd", "ibcmda", "ibconfig", "ibdev", "ibdma", "ibeos", "ibeot", "ibfindA",
    "ibgts", "ibist", "iblines", "ibln", "ibloc", "iblock", "iblockxA", "ibnotify", "ibonl",
    "ibpad", "ibpct", "ibppc", "ibrd", "ibrda", "ibrdfA", "ibrpp", "ibrsc", "ibrsp", "ibrsv",
    "ibsad", "ibsic", "ibsre", "ibstop", "ibtmo", "ibtrg", "ibunlock", "ibunlockx", "ibwait",
    "ibwrt", "ibwrta", "ibwrtfA", "AllSpoll", "DevClear", "DevClearList", "EnableLocal",
    "EnableRemote", "FindLstn", "FindRQS", "PassControl", "PPoll", "PPollConfig",
    "PPollUnconfig", "RcvRespMsg", "ReadStatusByte", "Receive", "ReceiveSetup", "ResetSys",
    "Send", "SendCmds", "SendDataBytes", "SendIFC", "SendList", "SendLLO", "SendSetup",
    "SetRWLS", "TestSRQ", "TestSys", "Trigger", "TriggerList", "WaitSRQ", "ThreadIbsta",
    "ThreadIberr", "ThreadIbcnt", "ThreadIbcntl"};

constexpr int RowOf(const char* Name) {
    for (std::size_t I = 0; I < EntryNames.size(); ++I) {
        const char* A = EntryNames[I];
        const char* B = Name;
        while (*A != '\0' && *A == *B) {
            ++A;
            ++B;
        }
        if (*A == *B)
            return static_cast<int>(I);
    }
    return -1;
}

constexpr int RowClr = RowOf("ibclr");
constexpr int RowConfig = RowOf("ibconfig");
constexpr int RowDev = RowOf("ibdev");
constexpr int RowFind = RowOf("ibfindA");
constexpr int RowLoc = RowOf("ibloc");
constexpr int RowRd = RowOf("ibrd");
constexpr int RowTmo = RowOf("ibtmo");
constexpr int RowWrt = RowOf("ibwrt");
constexpr int RowSta = RowOf("ThreadIbsta");
constexpr int RowErr = RowOf("ThreadIberr");
constexpr int RowCnt = RowOf("ThreadIbcnt");
constexpr int RowCntl = RowOf("ThreadIbcntl");
static_assert(RowClr >= 0 && RowConfig >= 0 && RowDev >= 0 && RowFind >= 0 && RowLoc >= 0 &&
              RowRd >= 0 && RowTmo >= 0 && RowWrt >= 0 && RowSta >= 0 && RowErr >= 0 &&
              RowCnt >= 0 && RowCntl >= 0);

using IntFn = int (*)(int);
using VoidIntFn = int (*)();
using LongFn = long (*)();
using DevFn = int (*)(int, int, int, int, int, int);
using FindFn = int (*)(const char*);
using RdFn = int (*)(int, void*, long);
using WrtFn = int (*)(int, const void*, long);
using Int2Fn = int (*)(int, int);
using Int3Fn = int (*)(int, int, int);

struct Binding {
    void* Handle = nullptr;
    bool EverLoaded = false;
    int References = 0; // successful loads not yet released
    bool Usable = false; // all required entries bound and the library still loaded
    std::array<void*, EntryNames.size()> Entries{};
    QString File;
    QStringList Missing;
    // Status of a wrapper that could not call through.
    bool LastLocal = false;
};

Binding& B() {
    static Binding Instance;
    return Instance;
}

void* Entry(int Row) { return B().Usable ? B().Entries[static_cast<std::size_t>(Row)] : nullptr; }

template <class Fn> Fn As(void* P) { return reinterpret_cast<Fn>(P); }

void* Lookup(void* Handle, const char* Name) {
    const std::size_t Len = std::strlen(Name);
    if (Len > 1 && Name[Len - 1] == 'A' && std::strncmp(Name, "ib", 2) == 0) {
        const QByteArray Plain(Name, static_cast<int>(Len - 1));
        if (void* P = dlsym(Handle, Plain.constData()))
            return P;
    }
    if (void* P = dlsym(Handle, Name))
        return P;
    if (std::strncmp(Name, "user_", 5) == 0)
        return dlsym(Handle, Name + 5);
    return nullptr;
}

// The entries the program really calls; every other row is optional. The
// time-out can also be set through ibconfig, and either count function will do.
QStringList MissingRequired(const std::array<void*, EntryNames.size()>& E) {
    QStringList Missing;
    for (int Row : {RowDev, RowFind, RowWrt, RowRd, RowClr, RowLoc, RowSta, RowErr}) {
        if (!E[static_cast<std::size_t>(Row)])
            Missing << QString::fromLatin1(EntryNames[static_cast<std::size_t>(Row)]);
    }
    if (!E[RowTmo] && !E[RowConfig])
        Missing << "ibtmo";
    if (!E[RowCnt] && !E[RowCntl])
        Missing << "ThreadIbcnt";
    return Missing;
}

std::int32_t LocalFailure() {
    B().LastLocal = true;
    return ERR;
}

std::int32_t Called(int Status) {
    B().LastLocal = false;
    return Status & 0xFFFF;
}

} // namespace

int LoadDLL() {
    Binding& Bind = B();
    QStringList Candidates;
    const QByteArray Chosen = qgetenv("TEZ_GPIB_LIBRARY");
    if (!Chosen.isEmpty())
        Candidates << QString::fromLocal8Bit(Chosen);
    else
        Candidates << "libgpib.so.0" << "libni4882.so";

    void* Handle = nullptr;
    QString File;
    for (const QString& C : Candidates) {
        Handle = dlopen(C.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (Handle) {
            File = C;
            break;
        }
    }
    if (!Handle)
        return -1;

    Bind.Handle = Handle;
    Bind.EverLoaded = true;
    Bind.File = File;
    for (std::size_t I = 0; I < EntryNames.size(); ++I)
        Bind.Entries[I] = Lookup(Handle, EntryNames[I]);
    Bind.Missing = MissingRequired(Bind.Entries);
    if (!Bind.Missing.isEmpty()) {
        dlclose(Handle);
        Bind.Usable = Bind.References > 0;
        return -2;
    }
    ++Bind.References;
    Bind.Usable = true;
    return 0;
}

int FreeDLL() {
    Binding& Bind = B();
    if (!Bind.EverLoaded)
        return -1;
    if (Bind.References > 0) {
        dlclose(Bind.Handle);
        if (--Bind.References == 0)
            Bind.Usable = false;
    }
    return 0;
}

QStringList GpibMissingEntries() { return B().Missing; }
QString GpibLibraryFile() { return B().File; }

std::int32_t IBSTA() {
    void* P = Entry(RowSta);
    if (B().LastLocal || !P)
        return ERR;
    return As<VoidIntFn>(P)() & 0xFFFF;
}

std::int32_t IBERR() {
    void* P = Entry(RowErr);
    if (B().LastLocal || !P)
        return EDVR;
    return As<VoidIntFn>(P)();
}

std::int32_t IBCNT() {
    if (B().LastLocal)
        return 0;
    if (void* P = Entry(RowCntl))
        return static_cast<std::int32_t>(As<LongFn>(P)());
    if (void* P = Entry(RowCnt))
        return As<VoidIntFn>(P)();
    return 0;
}

std::int32_t IBCLR(std::int32_t UD) {
    void* P = Entry(RowClr);
    return P ? Called(As<IntFn>(P)(UD)) : LocalFailure();
}

std::int32_t IBDEV(std::int32_t UD, std::int32_t PAD, std::int32_t SAD, std::int32_t TMO,
                   std::int32_t EOT, std::int32_t EOS) {
    void* P = Entry(RowDev);
    if (!P) {
        LocalFailure();
        return -1;
    }
    B().LastLocal = false;
    return As<DevFn>(P)(UD, PAD, SAD, TMO, EOT, EOS);
}

std::int32_t IBFIND(const QByteArray& UDNAME) {
    void* P = Entry(RowFind);
    if (!P) {
        LocalFailure();
        return -1;
    }
    B().LastLocal = false;
    return As<FindFn>(P)(UDNAME.isEmpty() ? nullptr : UDNAME.constData());
}

std::int32_t IBLOC(std::int32_t UD) {
    void* P = Entry(RowLoc);
    return P ? Called(As<IntFn>(P)(UD)) : LocalFailure();
}

std::int32_t IBRD(std::int32_t UD, char* RDBUF, std::int32_t COUNT) {
    void* P = Entry(RowRd);
    return P ? Called(As<RdFn>(P)(UD, RDBUF, COUNT)) : LocalFailure();
}

std::int32_t IBTMO(std::int32_t UD, std::int32_t VALUE) {
    if (void* P = Entry(RowTmo))
        return Called(As<Int2Fn>(P)(UD, VALUE));
    if (void* P = Entry(RowConfig))
        return Called(As<Int3Fn>(P)(UD, IbcTMO, VALUE));
    return LocalFailure();
}

std::int32_t IBWRT(std::int32_t UD, const char* WRTBUF, std::int32_t COUNT) {
    void* P = Entry(RowWrt);
    return P ? Called(As<WrtFn>(P)(UD, WRTBUF, COUNT)) : LocalFailure();
}
