// GPIB substitute: a driver library with linux-gpib's entry points whose bus
// holds the simulated source and multimeter, answering in process. The
// program loads it through TEZ_GPIB_LIBRARY like a real driver.
//
// Configuration (environment, read at the first call):
//   TEZ_SIM_GPIB_ADDRESS   primary address of the source (default 5)
//   TEZ_SIM_GPIB_NAME      device name the source is found by ("Device 1")
//   TEZ_SIM_METER_ADDRESS  primary address of the multimeter (default 7)
//   TEZ_SIM_MODEL          model preset, as tez-sim --model (default "3p")
//   TEZ_SIM_OPTIONS        option list such as "3P,CR2,OT1" (default: the preset's)
//   TEZ_SIM_GPIB_FAULT     "find": device lookups fail; "board": opens by
//                          address fail with the wrong-board error (252)
//   TEZ_SIM_GPIB_MAX_WAIT_MS  caps the wait of a read that times out (the
//                          device's configured time-out otherwise)
// tezsim_gpib_reset() reads them again.
#include "metermodel.h"
#include "modelconfig.h"
#include "simulatedsource.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// C linkage keeps the plain names by which a loaded library's functions are looked up; default
// visibility exports them even if the build hides symbols.
#define TEZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Status bits, combined with OR: a timed-out read reports ERR, TIMO and CMPL, which is 0xC100.
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x0100;
// Error codes, meaningful only with ERR set. EDVR is 0 and also fills the error argument of
// successful calls, where status() ignores it.
constexpr int EDVR = 0;
constexpr int ENOL = 2;
constexpr int EARG = 4;
constexpr int EABO = 6;
constexpr int ENEB = 7;
constexpr int ECFG = 252;

// Time-out codes 0..17 in milliseconds (0: wait for ever, capped below).
constexpr long long timeoutMs[18] = {0,   0,   0,    0,    0,     1,     3,      10,     30,
                                     100, 300, 1000, 3000, 10000, 30000, 100000, 300000, 1000000};

enum class Kind { Nobody, Source, Meter };

struct Device {
    int address = 0;
    // Index into timeoutMs, where 13 is 10000 ms. setTimeout admits only 0 to 17, so read can
    // index the table without a check.
    int timeout = 13;
    // One entry per answer, newline included. The queue belongs to the descriptor and not to the
    // address, so two descriptors on one instrument each read the replies to their own queries.
    std::deque<std::string> answers;
};

// An empty variable counts as unset. Text that is not a number gives 0, not the default.
int EnvInt(const char* name, int defaultValue) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : defaultValue;
}

std::string EnvText(const char* name, const char* defaultValue) {
    const char* v = std::getenv(name);
    return v && *v ? v : defaultValue;
}

class Bus {
public:
    Bus()
        : sourceAddress_(EnvInt("TEZ_SIM_GPIB_ADDRESS", 5)),
          meterAddress_(EnvInt("TEZ_SIM_METER_ADDRESS", 7)),
          name_(EnvText("TEZ_SIM_GPIB_NAME", "Device 1")),
          fault_(EnvText("TEZ_SIM_GPIB_FAULT", "")),
          maxWaitMs_(EnvInt("TEZ_SIM_GPIB_MAX_WAIT_MS", -1)),
          start_(std::chrono::steady_clock::now()) {
        tezsim::ModelConfig config;
        tezsim::presetConfig(EnvText("TEZ_SIM_MODEL", "3p"), config);
        if (const char* options = std::getenv("TEZ_SIM_OPTIONS"))
            tezsim::applyOptionList(options, config);
        source_ = std::make_unique<tezsim::SimulatedSource>(config);
        meter_ = std::make_unique<tezsim::MeterModel>(*source_);
    }

    std::mutex lock;
    // When each query line reached the bus (steady clock, microseconds), for
    // the pacing benchmark; bounded.
    static constexpr std::size_t MAX_QUERY_TIMES = 1 << 20;
    // When full, further times are dropped until tezsim_gpib_take_query_times makes room.
    std::vector<long long> queryTimes;

    int open(int board, int address) {
        if (board != 0)
            return fail(ENEB);
        if (fault_ == "board")
            return fail(ECFG);
        if (address < 0 || address > 30)
            return fail(EARG);
        // Numbers start at 1 and are not reused within one bus, so a released descriptor stays
        // unknown and a positive result means success.
        const int descriptor = next_++;
        devices_[descriptor].address = address;
        status(CMPL);
        return descriptor;
    }

    int find(const char* name) {
        if (fault_ == "find" || !name || name_ != name)
            return fail(EDVR);
        return open(0, sourceAddress_);
    }

    int setTimeout(int descriptor, int code) {
        Device* d = lookup(descriptor);
        if (!d || code < 0 || code > 17)
            return status(ERR, EARG);
        d->timeout = code;
        return status(CMPL);
    }

    int write(int descriptor, const char* bytes, long count) {
        Device* d = lookup(descriptor);
        if (!d || count < 0)
            return status(ERR, EARG);
        const Kind who = kindAt(d->address);
        // Opening an address without an instrument succeeds; the missing listener shows only here
        // and in read.
        if (who == Kind::Nobody)
            return status(ERR, ENOL, 0);
        // Brings the source's clock up to date before its commands are handled, so that they act
        // on the state of this moment.
        tick();
        std::string text(bytes, static_cast<std::size_t>(count));
        std::size_t start = 0;
        // Each line is a command of its own: "A\r\nB?\n" gives "A" and "B?". A last line without a
        // newline is handled at once, so a command split over two writes would be taken as two.
        // Blank lines are skipped.
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty()) {
                // The question mark only decides whether a time is recorded; whether there is an
                // answer is up to the instrument's handle().
                if (line.find('?') != std::string::npos && queryTimes.size() < MAX_QUERY_TIMES)
                    queryTimes.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
                auto answer = who == Kind::Source ? source_->handle(line) : meter_->handle(line);
                if (answer)
                    d->answers.push_back(*answer + "\n");
            }
            // Without a final newline this lands one past the end of the text, which ends the
            // loop.
            start = end + 1;
        }
        return status(CMPL, EDVR, static_cast<int>(count));
    }

    // Takes the caller's lock by reference because it has to let go of it while waiting.
    int read(int descriptor, char* buffer, long count, std::unique_lock<std::mutex>& held) {
        Device* d = lookup(descriptor);
        if (!d || count < 0)
            return status(ERR, EARG);
        if (kindAt(d->address) == Kind::Nobody)
            return status(ERR, ENOL, 0);
        if (d->answers.empty()) {
            long long wait = timeoutMs[d->timeout];
            if (wait == 0)
                wait = 1000000;
            // With the cap at 50, a device on code 13 waits 50 ms instead of 10 s. A negative cap,
            // the default, means none.
            if (maxWaitMs_ >= 0)
                wait = std::min<long long>(wait, maxWaitMs_);
            // Other threads can use the bus during the wait. One of them may release this
            // descriptor, so d must not be used after the sleep. An answer queued meanwhile does
            // not end the wait; it stays for the next read.
            held.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            held.lock();
            return status(ERR | TIMO | CMPL, EABO, 0);
        }
        std::string& answer = d->answers.front();
        // A short buffer takes the answer in pieces: of "1.234\n", a count of 4 gets "1.23" with
        // CMPL alone, and the next read gets "4\n" with END.
        const std::size_t n = std::min<std::size_t>(answer.size(), static_cast<std::size_t>(count));
        std::memcpy(buffer, answer.data(), n);
        answer.erase(0, n);
        // Kept in a variable because pop_front destroys the string that answer refers to.
        const bool whole = answer.empty();
        if (whole)
            d->answers.pop_front();
        return status(whole ? (CMPL | END) : CMPL, EDVR, static_cast<int>(n));
    }

    // Drops the unread answers of this descriptor; the instrument's own settings stay as they are.
    int clear(int descriptor) {
        Device* d = lookup(descriptor);
        if (!d)
            return status(ERR, EARG);
        d->answers.clear();
        return status(CMPL);
    }

    // Only checks the descriptor; the instruments are not told.
    int local(int descriptor) { return lookup(descriptor) ? status(CMPL) : status(ERR, EARG); }

    // ibonl(ud, 0) releases the descriptor; ibonl(ud, 1) keeps it.
    int online(int descriptor, int value) {
        if (!lookup(descriptor))
            return status(ERR, EARG);
        if (value == 0)
            devices_.erase(descriptor);
        return status(CMPL);
    }

    int openDescriptors() const { return static_cast<int>(devices_.size()); }

    // Per thread, as a driver's status words are. In the static TLS block
    // (initial-exec): the library is dlopen()ed and dlclose()d, and dynamic
    // TLS of an unloaded library is what LeakSanitizer's exit scan trips over.
    [[gnu::tls_model("initial-exec")]] static thread_local int sta;
    [[gnu::tls_model("initial-exec")]] static thread_local int err;
    [[gnu::tls_model("initial-exec")]] static thread_local long cnt;

private:
    // If both are configured to the same address, the source answers.
    Kind kindAt(int address) const {
        if (address == sourceAddress_)
            return Kind::Source;
        if (address == meterAddress_)
            return Kind::Meter;
        return Kind::Nobody;
    }

    // The pointer stays valid while other descriptors come and go, since map entries do not move,
    // but not after its own entry is erased.
    Device* lookup(int descriptor) {
        auto it = devices_.find(descriptor);
        return it == devices_.end() ? nullptr : &it->second;
    }

    // The source's time counts from the creation of the bus, so it starts again at zero after a
    // reset.
    void tick() {
        source_->setTime(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_));
    }

    // The error code changes only when ERR is set; after a success it still holds the last
    // failure. The count is always replaced, by 0 unless one is given.
    static int status(int s, int e = EDVR, long c = 0) {
        sta = s;
        err = (s & ERR) ? e : err;
        cnt = c;
        return s;
    }

    // For calls that return a descriptor: -1 goes to the caller and the reason stays in the
    // thread's status.
    static int fail(int e) {
        status(ERR, e);
        return -1;
    }

    int sourceAddress_;
    int meterAddress_;
    std::string name_;
    std::string fault_;
    int maxWaitMs_;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<tezsim::SimulatedSource> source_;
    std::unique_ptr<tezsim::MeterModel> meter_;
    std::map<int, Device> devices_;
    int next_ = 1;
};

[[gnu::tls_model("initial-exec")]] thread_local int Bus::sta = 0;
[[gnu::tls_model("initial-exec")]] thread_local int Bus::err = 0;
[[gnu::tls_model("initial-exec")]] thread_local long Bus::cnt = 0;

// Holds null until TheBus() first needs a bus, which is why the environment is not read when the
// library is loaded.
std::unique_ptr<Bus>& BusInstance() {
    static std::unique_ptr<Bus> instance;
    return instance;
}

Bus& TheBus() {
    if (!BusInstance())
        BusInstance() = std::make_unique<Bus>();
    return *BusInstance();
}

} // namespace

// Rebuilds the bus from the environment: fresh instruments, new settings.
// For tests that switch faults within one process.
TEZ_EXPORT void tezsim_gpib_reset() {
    // Open descriptors are lost with the old bus. Numbering restarts at 1, so an old number may
    // later name a new device.
    BusInstance() = std::make_unique<Bus>();
}

TEZ_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) {
    (void)sad;
    (void)eot;
    (void)eos;
    std::lock_guard<std::mutex> guard(TheBus().lock);
    const int d = TheBus().open(board, pad);
    // Skipped after a failed open, because setTimeout would reject -1 with EARG and overwrite the
    // error that open reported.
    if (d > 0)
        TheBus().setTimeout(d, tmo);
    return d;
}

TEZ_EXPORT int ibfind(const char* name) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().find(name);
}

TEZ_EXPORT int ibtmo(int ud, int code) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().setTimeout(ud, code);
}

TEZ_EXPORT int ibconfig(int ud, int option, int value) {
    constexpr int ibcTMO = 3;
    // ibtmo takes the lock itself. Taking it here too would deadlock, as std::mutex is not
    // recursive. Other options are accepted without effect and leave the thread's status alone.
    if (option == ibcTMO)
        return ibtmo(ud, value);
    return CMPL;
}

TEZ_EXPORT int ibwrt(int ud, const void* buffer, long count) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().write(ud, static_cast<const char*>(buffer), count);
}

TEZ_EXPORT int ibrd(int ud, void* buffer, long count) {
    // A unique_lock and not a lock_guard, since read unlocks it during a time-out.
    std::unique_lock<std::mutex> guard(TheBus().lock);
    return TheBus().read(ud, static_cast<char*>(buffer), count, guard);
}

TEZ_EXPORT int ibclr(int ud) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().clear(ud);
}

TEZ_EXPORT int ibloc(int ud) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().local(ud);
}

TEZ_EXPORT int ibonl(int ud, int value) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().online(ud, value);
}

// Copies up to Max query times (steady clock, microseconds) into Out, oldest
// first, and forgets them; returns how many were copied.
TEZ_EXPORT int tezsim_gpib_take_query_times(long long* out, int max) {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    std::vector<long long>& times = TheBus().queryTimes;
    // With 5 times stored and a max of 3, the oldest 3 are copied and removed and 2 remain for the
    // next call.
    const int n = std::min(max, static_cast<int>(times.size()));
    std::copy(times.begin(), times.begin() + n, out);
    times.erase(times.begin(), times.begin() + n);
    return n;
}

// Descriptors opened and not yet released with ibonl(ud, 0) (for tests).
TEZ_EXPORT int tezsim_gpib_open_descriptors() {
    std::lock_guard<std::mutex> guard(TheBus().lock);
    return TheBus().openDescriptors();
}

// This and the three functions below read the calling thread's own values, so they need no lock
// and do not create a bus.
TEZ_EXPORT int ThreadIbsta() {
    return Bus::sta;
}
TEZ_EXPORT int ThreadIberr() {
    return Bus::err;
}
TEZ_EXPORT int ThreadIbcnt() {
    return static_cast<int>(Bus::cnt);
}
TEZ_EXPORT long ThreadIbcntl() {
    return Bus::cnt;
}
