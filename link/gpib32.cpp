/*
 * Loads a GPIB driver library at run time and forwards calls to it through a table of entry
 * points, one row per exported name. loadDLL fills the one shared Binding; a wrapper fetches its
 * row from there, casts it to the C signature and calls it. An operation without a usable entry
 * calls nothing and sets lastLocal, which makes IBSTA, IBERR and IBCNT answer ERR, EDVR and 0
 * until another operation gets through. Status describes the latest operation only, so it has to
 * be read before the next one. The Binding has no lock: callers must share one thread.
 */
#include "gpib32.h"

#include "ni488.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
constexpr std::array<const char*, 80> entryNames = {
    "user_ibsta",  "user_iberr",   "user_ibcnt",  "user_ibcnt",    "ibask",       "ibbnaA",
    "ibcac",       "ibclr",        "ibcmd",       "ibcmda",        "ibconfig",    "ibdev",
    "ibdma",       "ibeos",        "ibeot",       "ibfindA",       "ibgts",       "ibist",
    "iblines",     "ibln",         "ibloc",       "iblock",        "iblockxA",    "ibnotify",
    "ibonl",       "ibpad",        "ibpct",       "ibppc",         "ibrd",        "ibrda",
    "ibrdfA",      "ibrpp",        "ibrsc",       "ibrsp",         "ibrsv",       "ibsad",
    "ibsic",       "ibsre",        "ibstop",      "ibtmo",         "ibtrg",       "ibunlock",
    "ibunlockx",   "ibwait",       "ibwrt",       "ibwrta",        "ibwrtfA",     "AllSpoll",
    "DevClear",    "DevClearList", "EnableLocal", "EnableRemote",  "FindLstn",    "FindRQS",
    "PassControl", "PPoll",        "PPollConfig", "PPollUnconfig", "RcvRespMsg",  "ReadStatusByte",
    "Receive",     "ReceiveSetup", "ResetSys",    "Send",          "SendCmds",    "SendDataBytes",
    "SendIFC",     "SendList",     "SendLLO",     "SendSetup",     "SetRWLS",     "TestSRQ",
    "TestSys",     "Trigger",      "TriggerList", "WaitSRQ",       "ThreadIbsta", "ThreadIberr",
    "ThreadIbcnt", "ThreadIbcntl"};

// A string comparison that can run at compile time. The inner loop stops at the first difference
// or at the end of the row's name, so "ibrd" does not match "ibrda": there the stop is at '\0'
// against 'a'.
constexpr int rowOf(const char* name) {
    for (std::size_t i = 0; i < entryNames.size(); ++i) {
        const char* a = entryNames[i];
        const char* b = name;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b)
            return static_cast<int>(i);
    }
    return -1;
}

constexpr int rowClr = rowOf("ibclr");
constexpr int rowConfig = rowOf("ibconfig");
constexpr int rowDev = rowOf("ibdev");
constexpr int rowFind = rowOf("ibfindA");
constexpr int rowLoc = rowOf("ibloc");
constexpr int rowOnl = rowOf("ibonl");
constexpr int rowRd = rowOf("ibrd");
constexpr int rowTmo = rowOf("ibtmo");
constexpr int rowWrt = rowOf("ibwrt");
constexpr int rowSta = rowOf("ThreadIbsta");
constexpr int rowErr = rowOf("ThreadIberr");
constexpr int rowCnt = rowOf("ThreadIbcnt");
constexpr int rowCntl = rowOf("ThreadIbcntl");
// A name missing from the table gives -1, which would index far outside the entries; this stops
// the build instead.
static_assert(rowClr >= 0 && rowConfig >= 0 && rowDev >= 0 && rowFind >= 0 && rowLoc >= 0 &&
              rowRd >= 0 && rowTmo >= 0 && rowWrt >= 0 && rowSta >= 0 && rowErr >= 0 &&
              rowCnt >= 0 && rowCntl >= 0);

using IntFn = int (*)(int);
using VoidIntFn = int (*)();
using LongFn = long (*)();
using DevFn = int (*)(int, int, int, int, int, int);
using FindFn = int (*)(const char*);
using RdFn = int (*)(int, void*, long);
using WrtFn = int (*)(int, const void*, long);
using Int2Fn = int (*)(int, int);
using Int3Fn = int (*)(int, int, int);

// The state shared by the loader and the wrappers. file and missing describe the library opened
// last, also when it was turned down for missing entries.
struct Binding {
    void* handle = nullptr;
    bool everLoaded = false;
    int references = 0;  // successful loads not yet released
    bool usable = false; // all required entries bound and the library still loaded
    std::array<void*, entryNames.size()> entries{};
    QString file;
    QStringList missing;
    // Status of a wrapper that could not call through.
    bool lastLocal = false;
};

Binding& B() {
    static Binding instance;
    return instance;
}

// The addresses stay in the table after the library is released, when they may point to unmapped
// code; usable keeps them from being called.
void* entry(int row) {
    return B().usable ? B().entries[static_cast<std::size_t>(row)] : nullptr;
}

// Nothing checks this cast: Fn has to match the signature of the library's function exactly.
template <class Fn> Fn as(void* p) {
    return reinterpret_cast<Fn>(p);
}

// "ibfindA" is tried as "ibfind" and then as written; "user_ibsta" as written and then as "ibsta".
// "ibrda" ends in a small a and is looked up only as it stands. Null means not exported.
void* lookup(void* handle, const char* name) {
    const std::size_t len = std::strlen(name);
    if (len > 1 && name[len - 1] == 'A' && std::strncmp(name, "ib", 2) == 0) {
        const QByteArray plain(name, static_cast<int>(len - 1));
        if (void* p = dlsym(handle, plain.constData()))
            return p;
    }
    if (void* p = dlsym(handle, name))
        return p;
    if (std::strncmp(name, "user_", 5) == 0)
        return dlsym(handle, name + 5);
    return nullptr;
}

// The entries the program really calls; every other row is optional. The
// time-out can also be set through ibconfig, and either count function will do.
QStringList missingRequired(const std::array<void*, entryNames.size()>& e) {
    QStringList missing;
    for (int row : {rowDev, rowFind, rowWrt, rowRd, rowClr, rowLoc, rowSta, rowErr}) {
        if (!e[static_cast<std::size_t>(row)])
            missing << QString::fromLatin1(entryNames[static_cast<std::size_t>(row)]);
    }
    if (!e[rowTmo] && !e[rowConfig])
        missing << "ibtmo";
    if (!e[rowCnt] && !e[rowCntl])
        missing << "ThreadIbcnt";
    return missing;
}

// Marks the failure as local, so that the status functions do not report the library's previous
// call. IBDEV and IBFIND use only this mark and return -1.
std::int32_t localFailure() {
    B().lastLocal = true;
    return ERR;
}

// Only the low 16 bits are status. Should a library return the word sign-extended, 0xFFFF8100
// becomes 0x8100, which is ERR and CMPL.
std::int32_t called(int status) {
    B().lastLocal = false;
    return status & 0xFFFF;
}

} // namespace

int loadDLL() {
    Binding& bind = B();
    QStringList candidates;
    const QString chosen = qEnvironmentVariable("TEZ_GPIB_LIBRARY");
    // A bare name is first looked for in the package's private folder, where
    // the installed GPIB substitute lives (TEZ_GPIB_LIBRARY=libtez-gpib-sim.so).
    if (!chosen.isEmpty() && !chosen.contains(QLatin1Char('/')) && QCoreApplication::instance()) {
        const QString privateCopy = QDir(QCoreApplication::applicationDirPath())
                                        .filePath(QStringLiteral(TEZ_PRIVATE_LIBDIR_FROM_BINDIR) +
                                                  QLatin1Char('/') + chosen);
        if (QFileInfo::exists(privateCopy))
            candidates << QDir::cleanPath(privateCopy);
    }
    // A chosen library replaces the default names: if it cannot be opened the result is -1, and no
    // other driver is tried.
    if (!chosen.isEmpty())
        candidates << chosen;
    else
        candidates << "libgpib.so.0"
                   << "libni4882.so";

    void* handle = nullptr;
    QString file;
    for (const QString& c : candidates) {
        // RTLD_NOW makes a library with unresolved functions fail here, where the next candidate
        // can be tried, and not at a later call. RTLD_LOCAL keeps its symbols out of the lookups
        // of other libraries.
        handle = dlopen(c.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            file = c;
            break;
        }
    }
    if (!handle)
        return -1;

    bind.handle = handle;
    bind.everLoaded = true;
    bind.file = file;
    for (std::size_t i = 0; i < entryNames.size(); ++i)
        bind.entries[i] = lookup(handle, entryNames[i]);
    bind.missing = missingRequired(bind.entries);
    if (!bind.missing.isEmpty()) {
        dlclose(handle);
        bind.usable = bind.references > 0;
        return -2;
    }
    ++bind.references;
    bind.usable = true;
    return 0;
}

// dlopen counts its openings, so each successful loadDLL needs its own freeDLL. After two loads
// the first release leaves the entries usable and the second ends that. Once a library was opened,
// a call with nothing left to release still returns 0.
int freeDLL() {
    Binding& bind = B();
    if (!bind.everLoaded)
        return -1;
    if (bind.references > 0) {
        dlclose(bind.handle);
        if (--bind.references == 0)
            bind.usable = false;
    }
    return 0;
}

QStringList gpibMissingEntries() {
    return B().missing;
}
QString gpibLibraryFile() {
    return B().file;
}

std::int32_t IBSTA() {
    void* p = entry(rowSta);
    // After a local failure the library's own status would belong to an older call, so it is not
    // asked.
    if (B().lastLocal || !p)
        return ERR;
    return as<VoidIntFn>(p)() & 0xFFFF;
}

std::int32_t IBERR() {
    void* p = entry(rowErr);
    if (B().lastLocal || !p)
        return EDVR;
    return as<VoidIntFn>(p)();
}

std::int32_t IBCNT() {
    if (B().lastLocal)
        return 0;
    // The long count is preferred and narrowed to 32 bits; the int form serves libraries without
    // it.
    if (void* p = entry(rowCntl))
        return static_cast<std::int32_t>(as<LongFn>(p)());
    if (void* p = entry(rowCnt))
        return as<VoidIntFn>(p)();
    return 0;
}

std::int32_t IBCLR(std::int32_t UD) {
    void* p = entry(rowClr);
    return p ? called(as<IntFn>(p)(UD)) : localFailure();
}

// Returns a descriptor, not a status word, so it does not go through called(): masked to 16 bits,
// a failure of -1 would turn into 65535 and look like an open device.
std::int32_t IBDEV(std::int32_t UD, std::int32_t PAD, std::int32_t SAD, std::int32_t TMO,
                   std::int32_t EOT, std::int32_t EOS) {
    void* p = entry(rowDev);
    if (!p) {
        localFailure();
        return -1;
    }
    B().lastLocal = false;
    return as<DevFn>(p)(UD, PAD, SAD, TMO, EOT, EOS);
}

std::int32_t IBFIND(const QByteArray& UDNAME) {
    void* p = entry(rowFind);
    if (!p) {
        localFailure();
        return -1;
    }
    B().lastLocal = false;
    return as<FindFn>(p)(UDNAME.isEmpty() ? nullptr : UDNAME.constData());
}

std::int32_t IBLOC(std::int32_t UD) {
    void* p = entry(rowLoc);
    return p ? called(as<IntFn>(p)(UD)) : localFailure();
}

std::int32_t IBONL(std::int32_t UD, std::int32_t VALUE) {
    void* p = entry(rowOnl);
    return p ? called(as<Int2Fn>(p)(UD, VALUE)) : localFailure();
}

// RDBUF must have room for COUNT bytes. No terminator is added here; IBCNT tells how many bytes
// arrived.
std::int32_t IBRD(std::int32_t UD, char* RDBUF, std::int32_t COUNT) {
    void* p = entry(rowRd);
    return p ? called(as<RdFn>(p)(UD, RDBUF, COUNT)) : localFailure();
}

std::int32_t IBTMO(std::int32_t UD, std::int32_t VALUE) {
    if (void* p = entry(rowTmo))
        return called(as<Int2Fn>(p)(UD, VALUE));
    // The same time-out set as a configuration option, for a library that does not export ibtmo.
    if (void* p = entry(rowConfig))
        return called(as<Int3Fn>(p)(UD, ibcTMO, VALUE));
    return localFailure();
}

std::int32_t IBWRT(std::int32_t UD, const char* WRTBUF, std::int32_t COUNT) {
    void* p = entry(rowWrt);
    return p ? called(as<WrtFn>(p)(UD, WRTBUF, COUNT)) : localFailure();
}
