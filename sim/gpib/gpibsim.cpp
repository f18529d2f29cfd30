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
#include "sourcemodel.h"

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

#define TEZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x0100;
constexpr int EDVR = 0;
constexpr int ENOL = 2;
constexpr int EARG = 4;
constexpr int EABO = 6;
constexpr int ENEB = 7;
constexpr int ECFG = 252;

// Time-out codes 0..17 in milliseconds (0: wait for ever, capped below).
constexpr long long TimeoutMs[18] = {0,   0,    0,    0,     0,      1,      3,     10,     30,
                                     100, 300,  1000, 3000,  10000,  30000,  100000, 300000, 1000000};

enum class Kind { Nobody, Source, Meter };

struct Device {
    int Address = 0;
    int Timeout = 13;
    std::deque<std::string> Answers;
};

int EnvInt(const char* Name, int Default) {
    const char* V = std::getenv(Name);
    return V && *V ? std::atoi(V) : Default;
}

std::string EnvText(const char* Name, const char* Default) {
    const char* V = std::getenv(Name);
    return V && *V ? V : Default;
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
        tezsim::ModelConfig Config;
        tezsim::PresetConfig(EnvText("TEZ_SIM_MODEL", "3p"), Config);
        if (const char* Options = std::getenv("TEZ_SIM_OPTIONS"))
            tezsim::ApplyOptionList(Options, Config);
        source_ = std::make_unique<tezsim::SourceModel>(Config);
        meter_ = std::make_unique<tezsim::MeterModel>(*source_);
    }

    std::mutex Lock;

    int Open(int Board, int Address) {
        if (Board != 0)
            return Fail(ENEB);
        if (fault_ == "board")
            return Fail(ECFG);
        if (Address < 0 || Address > 30)
            return Fail(EARG);
        const int Descriptor = next_++;
        devices_[Descriptor].Address = Address;
        Status(CMPL);
        return Descriptor;
    }

    int Find(const char* Name) {
        if (fault_ == "find" || !Name || name_ != Name)
            return Fail(EDVR);
        return Open(0, sourceAddress_);
    }

    int SetTimeout(int Descriptor, int Code) {
        Device* D = Lookup(Descriptor);
        if (!D || Code < 0 || Code > 17)
            return Status(ERR, EARG);
        D->Timeout = Code;
        return Status(CMPL);
    }

    int Write(int Descriptor, const char* Bytes, long Count) {
        Device* D = Lookup(Descriptor);
        if (!D || Count < 0)
            return Status(ERR, EARG);
        const Kind Who = KindAt(D->Address);
        if (Who == Kind::Nobody)
            return Status(ERR, ENOL, 0);
        Tick();
        std::string Text(Bytes, static_cast<std::size_t>(Count));
        std::size_t Start = 0;
        while (Start < Text.size()) {
            std::size_t End = Text.find('\n', Start);
            if (End == std::string::npos)
                End = Text.size();
            std::string Line = Text.substr(Start, End - Start);
            if (!Line.empty() && Line.back() == '\r')
                Line.pop_back();
            if (!Line.empty()) {
                auto Answer = Who == Kind::Source ? source_->Handle(Line) : meter_->Handle(Line);
                if (Answer)
                    D->Answers.push_back(*Answer + "\n");
            }
            Start = End + 1;
        }
        return Status(CMPL, EDVR, static_cast<int>(Count));
    }

    int Read(int Descriptor, char* Buffer, long Count, std::unique_lock<std::mutex>& Held) {
        Device* D = Lookup(Descriptor);
        if (!D || Count < 0)
            return Status(ERR, EARG);
        if (KindAt(D->Address) == Kind::Nobody)
            return Status(ERR, ENOL, 0);
        if (D->Answers.empty()) {
            long long Wait = TimeoutMs[D->Timeout];
            if (Wait == 0)
                Wait = 1000000;
            if (maxWaitMs_ >= 0)
                Wait = std::min<long long>(Wait, maxWaitMs_);
            Held.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(Wait));
            Held.lock();
            return Status(ERR | TIMO | CMPL, EABO, 0);
        }
        std::string& Answer = D->Answers.front();
        const std::size_t N = std::min<std::size_t>(Answer.size(), static_cast<std::size_t>(Count));
        std::memcpy(Buffer, Answer.data(), N);
        Answer.erase(0, N);
        const bool Whole = Answer.empty();
        if (Whole)
            D->Answers.pop_front();
        return Status(Whole ? (CMPL | END) : CMPL, EDVR, static_cast<int>(N));
    }

    int Clear(int Descriptor) {
        Device* D = Lookup(Descriptor);
        if (!D)
            return Status(ERR, EARG);
        D->Answers.clear();
        return Status(CMPL);
    }

    int Local(int Descriptor) { return Lookup(Descriptor) ? Status(CMPL) : Status(ERR, EARG); }

    static thread_local int Sta;
    static thread_local int Err;
    static thread_local long Cnt;

private:
    Kind KindAt(int Address) const {
        if (Address == sourceAddress_)
            return Kind::Source;
        if (Address == meterAddress_)
            return Kind::Meter;
        return Kind::Nobody;
    }

    Device* Lookup(int Descriptor) {
        auto It = devices_.find(Descriptor);
        return It == devices_.end() ? nullptr : &It->second;
    }

    void Tick() {
        source_->SetTime(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_));
    }

    static int Status(int S, int E = EDVR, long C = 0) {
        Sta = S;
        Err = (S & ERR) ? E : Err;
        Cnt = C;
        return S;
    }

    static int Fail(int E) {
        Status(ERR, E);
        return -1;
    }

    int sourceAddress_;
    int meterAddress_;
    std::string name_;
    std::string fault_;
    int maxWaitMs_;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<tezsim::SourceModel> source_;
    std::unique_ptr<tezsim::MeterModel> meter_;
    std::map<int, Device> devices_;
    int next_ = 1;
};

thread_local int Bus::Sta = 0;
thread_local int Bus::Err = 0;
thread_local long Bus::Cnt = 0;

std::unique_ptr<Bus>& BusInstance() {
    static std::unique_ptr<Bus> Instance;
    return Instance;
}

Bus& TheBus() {
    if (!BusInstance())
        BusInstance() = std::make_unique<Bus>();
    return *BusInstance();
}

} // namespace

// Rebuilds the bus from the environment: fresh instruments, new settings.
// For tests that switch faults within one process.
TEZ_EXPORT void tezsim_gpib_reset() { BusInstance() = std::make_unique<Bus>(); }

TEZ_EXPORT int ibdev(int Board, int Pad, int Sad, int Tmo, int Eot, int Eos) {
    (void)Sad;
    (void)Eot;
    (void)Eos;
    std::lock_guard<std::mutex> Guard(TheBus().Lock);
    const int D = TheBus().Open(Board, Pad);
    if (D > 0)
        TheBus().SetTimeout(D, Tmo);
    return D;
}

TEZ_EXPORT int ibfind(const char* Name) {
    std::lock_guard<std::mutex> Guard(TheBus().Lock);
    return TheBus().Find(Name);
}

TEZ_EXPORT int ibtmo(int Ud, int Code) {
    std::lock_guard<std::mutex> Guard(TheBus().Lock);
    return TheBus().SetTimeout(Ud, Code);
}

TEZ_EXPORT int ibconfig(int Ud, int Option, int Value) {
    constexpr int IbcTMO = 3;
    if (Option == IbcTMO)
        return ibtmo(Ud, Value);
    return CMPL;
}

TEZ_EXPORT int ibwrt(int Ud, const void* Buffer, long Count) {
    std::lock_guard<std::mutex> Guard(TheBus().Lock);
    return TheBus().Write(Ud, static_cast<const char*>(Buffer), Count);
}

TEZ_EXPORT int ibrd(int Ud, void* Buffer, long Count) {
    std::unique_lock<std::mutex> Guard(TheBus().Lock);
    return TheBus().Read(Ud, static_cast<char*>(Buffer), Count, Guard);
}

TEZ_EXPORT int ibclr(int Ud) {
    std::lock_guard<std::mutex> Guard(TheBus().Lock);
    return TheBus().Clear(Ud);
}

TEZ_EXPORT int ibloc(int Ud) {
    std::lock_guard<std::mutex> Guard(TheBus().Lock);
    return TheBus().Local(Ud);
}

TEZ_EXPORT int ThreadIbsta() { return Bus::Sta; }
TEZ_EXPORT int ThreadIberr() { return Bus::Err; }
TEZ_EXPORT int ThreadIbcnt() { return static_cast<int>(Bus::Cnt); }
TEZ_EXPORT long ThreadIbcntl() { return Bus::Cnt; }
