// The history's background writer: a thread of its own that writes a
// station's runs into its local file and then sends the closed ones to the
// shared server, so recording costs the caller's thread (the GUI thread in
// the test window) only the queueing.
//
// Local first: every call is on disk in the local file, in the order made,
// before the server is tried. The closed records then go to the server in
// chain order, each batch in one transaction with the chain's head; while
// the server is away they wait in the file (the outbox) and are tried again
// after 1, 2, 4 ... up to 60 s, and at every start of a writer. Nothing is
// lost or stored twice: a record is marked sent only after the server has
// it, and one sent twice is stored once.
//
// Thread rules: the calls that queue, the state readers and sendNow() may
// come from any thread and never wait on I/O; flush() and flushToServer()
// wait and are for the headless runner, tests and benchmarks. onFailure
// runs on the writer's thread: set it before start().
#pragma once

#include "runhistory.h"
#include "station.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class HistoryWriter {
public:
    // Station: the name the station's key is registered under on the server.
    HistoryWriter(HistoryPlace place, QString station);
    // Writes what is queued, then ends; a send under way is cut short
    // after the statement in progress.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    // Why a run was not recorded (the run's name, the reason); once a run.
    std::function<void(const QString& run, const QString& why)> onFailure;
    // Opens the file and sends what waits from earlier.
    void start();

    // A test file without its hash gets it here, from the file as it is now.
    void beginRun(const RunStart& start);
    void appendRow(const QString& run, std::int32_t index, const HistoryRow& row);
    void finishRun(const QString& run, const RunEnd& end);
    void addReport(const QString& run, const QString& path, const QString& sha256,
                   const QDateTime& saved);
    // Tries the server now instead of at the next retry.
    void sendNow();

    // Waits until everything queued before is on disk; false on time-out.
    bool flush(int timeoutMs);
    // Also waits for a send begun after that; true when the outbox is empty.
    bool flushToServer(int timeoutMs);

    struct RunState {
        bool known = false;
        bool failed = false;
        std::int64_t localId = 0;
        bool closed = false;
    };
    RunState runState(const QString& run) const;
    // The chain's newest record as last written or read.
    ChainHead head() const;
    bool hasServer() const;
    // Records waiting for the server, as last counted.
    std::int64_t pending() const;
    // Why the last send failed; empty after one that succeeded.
    QString serverProblem() const;
    const HistoryPlace& place() const { return place_; }

    // Lets go of Writer without waiting: it writes what is queued, makes
    // one more send when one is due, and is deleted once its thread has
    // ended (at the latest when the application object goes).
    static void release(std::unique_ptr<HistoryWriter> writer);

private:
    struct Shared;
    void run();

    HistoryPlace place_;
    std::shared_ptr<Shared> shared_;
};
