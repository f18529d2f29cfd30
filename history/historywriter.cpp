/*
 * Queues the history calls as Ops and applies them on one background thread, which writes them to
 * the local file and then sends the outbox to the server in batches. Callers and the thread
 * exchange work and state through Shared, under its mutex, while the file and server objects live
 * inside run() and stay with that thread. A run's begin must be queued before its rows, end and
 * reports, since ops for an unknown run are skipped. The destructor joins the thread; release()
 * parks the writer until the thread has ended.
 */
#include "historywriter.h"

#include "serveraddress.h"
#include "serverhistory.h"
#include "stationkey.h"
#include "textfile.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds FIRST_RETRY{1000};
constexpr std::chrono::milliseconds LAST_RETRY{60000};
// Records per server transaction.
constexpr int SEND_BATCH = 200;

// The file's SHA-256; empty when it cannot be read (a FIFO or device in
// its place is not waited on).
QString fileSha256(const QString& fileName) {
    try {
        return sha256Hex(readFileBytes(fileName));
    } catch (const std::exception&) {
        return QString();
    }
}

// One queued call. Besides run, which each call sets, kind decides what is filled: start for
// Begin, index and row for Row, end for Finish, and path, sha256 and saved for Report.
struct Op {
    enum Kind { Begin, Row, Finish, Report };
    Kind kind = Begin;
    QString run;
    RunStart start;
    std::int32_t index = 0;
    HistoryRow row;
    RunEnd end;
    QString path;
    QString sha256;
    QDateTime saved;
};

} // namespace

struct HistoryWriter::Shared {
    std::mutex mutex;
    // The writer's thread waits on it for work.
    std::condition_variable wake;
    // flush() waits on it.
    std::condition_variable progress;
    std::deque<Op> queue;
    // queued and applied only grow, so flush() can keep queued as its target and wait for applied
    // to reach it, whatever is queued afterwards.
    std::uint64_t queued = 0;
    std::uint64_t applied = 0;
    // flushToServer() asks for a send and waits until one begun after its
    // request has ended.
    std::uint64_t sendRequests = 0;
    // The request number read at the start of the last ended round, not a count of rounds.
    std::uint64_t sendsServed = 0;
    bool started = false;
    bool stop = false;
    bool abortSend = false;
    bool released = false;
    bool ended = false;
    bool sendDue = false;
    Clock::time_point nextTry;
    std::chrono::milliseconds backoff = FIRST_RETRY;
    ChainHead head;
    std::int64_t pending = 0;
    QString serverProblem;
    QHash<QString, RunState> runs;
    // Station names this writer recorded runs under; the last is the
    // sender's name for the chain's head.
    QStringList stations;
    std::thread thread;
    // Set by release(): called (under the lock) once the thread ends.
    std::function<void()> whenEnded;
};

HistoryWriter::HistoryWriter(HistoryPlace place, QString station)
    : place_(std::move(place)), shared_(std::make_shared<Shared>()) {
    if (!station.isEmpty())
        shared_->stations << station;
}

// The thread works on this object, so it is joined before the members go. abortSend stops further
// batches and rounds, but ops still queued are written first, since run() leaves its loop only
// with no ops in hand.
HistoryWriter::~HistoryWriter() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
        shared_->abortSend = true;
    }
    shared_->wake.notify_all();
    if (shared_->thread.joinable())
        shared_->thread.join();
}

void HistoryWriter::start() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->started)
        return;
    shared_->started = true;
    shared_->sendDue = hasServer();
    shared_->nextTry = Clock::now();
    shared_->thread = std::thread([this] { run(); });
}

namespace {

// The counter moves under the same lock as the queue, so flush() cannot see one without the other.
// The wake-up comes after the unlock, so the woken thread can take the mutex at once.
void enqueue(std::mutex& mutex, std::condition_variable& wake, std::deque<Op>& queue,
             std::uint64_t& queued, Op&& op) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(op));
        ++queued;
    }
    wake.notify_one();
}

} // namespace

void HistoryWriter::beginRun(const RunStart& start) {
    Op op;
    op.kind = Op::Begin;
    op.run = start.uuid;
    op.start = start;
    enqueue(shared_->mutex, shared_->wake, shared_->queue, shared_->queued, std::move(op));
}

void HistoryWriter::appendRow(const QString& run, std::int32_t index, const HistoryRow& row) {
    Op op;
    op.kind = Op::Row;
    op.run = run;
    op.index = index;
    op.row = row;
    enqueue(shared_->mutex, shared_->wake, shared_->queue, shared_->queued, std::move(op));
}

void HistoryWriter::finishRun(const QString& run, const RunEnd& end) {
    Op op;
    op.kind = Op::Finish;
    op.run = run;
    op.end = end;
    enqueue(shared_->mutex, shared_->wake, shared_->queue, shared_->queued, std::move(op));
}

void HistoryWriter::addReport(const QString& run, const QString& path, const QString& sha256,
                              const QDateTime& saved) {
    Op op;
    op.kind = Op::Report;
    op.run = run;
    op.path = path;
    op.sha256 = sha256;
    op.saved = saved;
    enqueue(shared_->mutex, shared_->wake, shared_->queue, shared_->queued, std::move(op));
}

void HistoryWriter::sendNow() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // backoff is left as it is, so if this try fails too, the next wait goes on from the
        // length already reached.
        shared_->sendDue = hasServer();
        shared_->nextTry = Clock::now();
    }
    shared_->wake.notify_one();
}

// Ops that failed or were skipped count as applied too; runState() tells whether a run's writes
// failed. The thread's end also wakes the wait, and the count then decides the result.
bool HistoryWriter::flush(int timeoutMs) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    const std::uint64_t target = shared_->queued;
    return shared_->progress.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return shared_->applied >= target || shared_->ended;
    }) && shared_->applied >= target;
}

bool HistoryWriter::flushToServer(int timeoutMs) {
    // One deadline covers both waits: with 5000 ms given and 2000 ms spent in flush(), 3000 ms are
    // left for the server.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!flush(timeoutMs))
        return false;
    if (!hasServer())
        return true;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // A round under way may have missed the newest records, so only one that starts after this
    // request can serve it. With sendRequests at 4 this request is 5; a round that read 4 at its
    // start ends with sendsServed at 4, and the wait goes on.
    const std::uint64_t request = ++shared_->sendRequests;
    shared_->sendDue = true;
    shared_->nextTry = Clock::now();
    shared_->wake.notify_one();
    const bool served = shared_->progress.wait_until(
        lock, deadline, [&] { return shared_->sendsServed >= request || shared_->ended; });
    return served && shared_->pending == 0 && shared_->serverProblem.isEmpty();
}

HistoryWriter::RunState HistoryWriter::runState(const QString& run) const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // A run whose begin has not been applied yet gives the default state, with known false.
    return shared_->runs.value(run);
}

ChainHead HistoryWriter::head() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->head;
}

bool HistoryWriter::hasServer() const {
    return !place_.server.isEmpty();
}

std::int64_t HistoryWriter::pending() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->pending;
}

QString HistoryWriter::serverProblem() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->serverProblem;
}

// The writer's thread: the local file first, then the server.
void HistoryWriter::run() {
    Shared& s = *shared_;
    std::unique_ptr<RunHistory> local;
    QString openProblem;
    // Opens the file on first use and again after a failed write. A failure leaves local null and
    // the reason in openProblem, which the callers raise as their own error. The head and the
    // outbox size are read before the lock is taken, so state readers do not wait on the file.
    const auto openLocal = [&] {
        if (local)
            return;
        try {
            local = std::make_unique<RunHistory>(place_.file);
            local->setKeyFile(place_.keyFile);
            local->setServerConfigured(hasServer());
            const ChainHead head = local->head();
            const std::int64_t pending = local->outboxSize();
            std::lock_guard<std::mutex> lock(s.mutex);
            s.head = head;
            s.pending = pending;
        } catch (const std::exception& e) {
            local.reset();
            openProblem = QString::fromLocal8Bit(e.what());
        }
    };

    QString addressProblem;
    const ServerAddress address =
        hasServer() ? parseServerAddress(place_.server, &addressProblem) : ServerAddress();
    std::unique_ptr<ServerHistory> server;
    QSet<QString> registered;

    // Adds the run to failures only if it was not marked failed before, so its later errors are
    // not reported again.
    const auto note = [&](const QString& run, const QString& why,
                          std::vector<std::pair<QString, QString>>& failures) {
        std::lock_guard<std::mutex> lock(s.mutex);
        RunState& state = s.runs[run];
        state.known = true;
        if (!state.failed)
            failures.emplace_back(run, why);
        state.failed = true;
    };

    // Applies Ops in order; a run whose write failed is left, once said.
    const auto apply = [&](std::vector<Op>& ops) {
        std::vector<std::pair<QString, QString>> failures;
        for (std::size_t n = 0; n < ops.size(); ++n) {
            const Op& op = ops[n];
            RunState state;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                state = s.runs.value(op.run);
                if (op.kind == Op::Begin && !op.start.station.isEmpty()) {
                    // Removed and added again, so a name is listed once and the latest is last: A,
                    // B and then A gives B, A.
                    s.stations.removeAll(op.start.station);
                    s.stations << op.start.station;
                }
            }
            // Without a stored begin there is no localId to write under, and after a failed write
            // the later pieces would leave a run with a hole in it.
            if (op.kind != Op::Begin && (state.failed || !state.known))
                continue;
            try {
                openLocal();
                if (!local)
                    throw HistoryError(openProblem.toStdString());
                std::optional<ChainHead> head;
                switch (op.kind) {
                case Op::Begin: {
                    RunStart start = op.start;
                    if (!start.testFile.isEmpty() && start.testFileSha256.isEmpty())
                        start.testFileSha256 = fileSha256(start.testFile);
                    state = RunState{true, false, local->beginRun(start), false};
                    break;
                }
                case Op::Row: {
                    // The rows waiting for one run go in one transaction.
                    local->beginWrite();
                    local->appendRow(state.localId, op.index, op.row);
                    // The inner loop stops at another run or kind, so state.localId holds for the
                    // whole batch. Rows A1, A2, B1 make two transactions, and n moves past A2 so
                    // that the outer loop goes on with B1.
                    while (n + 1 < ops.size() && ops[n + 1].kind == Op::Row &&
                           ops[n + 1].run == op.run) {
                        ++n;
                        local->appendRow(state.localId, ops[n].index, ops[n].row);
                    }
                    local->commitWrite();
                    break;
                }
                case Op::Finish:
                    head = local->finishRun(state.localId, op.end);
                    state.closed = true;
                    break;
                case Op::Report:
                    head = local->addReport(state.localId, op.path, op.sha256, op.saved);
                    break;
                }
                std::lock_guard<std::mutex> lock(s.mutex);
                s.runs[op.run] = state;
                // Only a finish or a report gives a head, as these add a record to the chain.
                // nextTry is pulled forward to now, so a new record is tried at once even during a
                // retry wait.
                if (head) {
                    s.head = *head;
                    ++s.pending;
                    s.sendDue = hasServer();
                    s.nextTry = std::min(s.nextTry, Clock::now());
                }
            } catch (const std::exception& e) {
                // One failing row undoes its whole batch; the run's remaining ops are then
                // skipped, because note() marks it failed.
                if (local)
                    local->rollbackWrite();
                // Opened afresh for the next write: the disk may have room again.
                local.reset();
                note(op.run, QString::fromLocal8Bit(e.what()), failures);
            }
        }
        // Called without the lock, so onFailure may use the state readers, and before run() raises
        // applied, so a flush() that returns true comes after the failures among its ops were
        // reported.
        for (const auto& [run, why] : failures)
            if (onFailure)
                onFailure(run, why);
    };

    const auto sendRound = [&] {
        std::uint64_t request = 0;
        QString station;
        {
            // Read before anything is sent, so a request that arrives later does not count as
            // served by this round.
            std::lock_guard<std::mutex> lock(s.mutex);
            request = s.sendRequests;
            station = s.stations.isEmpty() ? QString() : s.stations.back();
        }
        // Asked before each batch: a newly queued op ends the sending early, so that local writes
        // do not wait for a long outbox to drain.
        const auto interrupted = [&] {
            std::lock_guard<std::mutex> lock(s.mutex);
            return s.abortSend || !s.queue.empty();
        };
        QString problem;
        // Stays -1 when an error comes before the count, so pending keeps its last value instead
        // of a false zero.
        std::int64_t left = -1;
        try {
            if (!addressProblem.isEmpty())
                throw HistoryError(addressProblem.toStdString());
            openLocal();
            if (!local)
                throw HistoryError(openProblem.toStdString());
            if (local->outboxSize() > 0) {
                // A new connection starts with an empty registered set, so the stations' keys are
                // registered again before records go out over it. With an empty outbox no
                // connection is needed.
                if (!server || !server->usable()) {
                    server.reset();
                    registered.clear();
                    server = std::make_unique<ServerHistory>(address);
                }
                QStringList stations;
                {
                    std::lock_guard<std::mutex> lock(s.mutex);
                    stations = s.stations;
                }
                for (const QString& name : stations)
                    if (!registered.contains(name)) {
                        server->registerKey(name, stationPublicKey(place_.keyFile));
                        registered.insert(name);
                    }
                while (!interrupted()) {
                    const QList<OutboxRecord> records = local->outbox(SEND_BATCH);
                    if (records.isEmpty())
                        break;
                    server->send(local->chainId(), station, records);
                    local->markSent(records);
                }
            }
            left = local->outboxSize();
        } catch (const std::exception& e) {
            problem = QString::fromLocal8Bit(e.what());
            server.reset();
        }
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Set after a failed round too, so flushToServer() wakes and finds the reason in
            // serverProblem instead of waiting out its time.
            s.sendsServed = request;
            s.serverProblem = problem;
            if (left >= 0)
                s.pending = left;
            if (problem.isEmpty()) {
                s.backoff = FIRST_RETRY;
                // A request made while this round went on gets a round of its own.
                s.sendDue = left != 0 || s.sendRequests != request;
                // When new ops cut the round short, the records left over are sent on as soon as
                // those ops are written.
                s.nextTry = Clock::now();
            } else {
                s.sendDue = true;
                // Uses backoff before it is doubled: 1000 ms after the first failure, then 2000,
                // and so on; after 32000 the doubled 64000 is cut to 60000.
                s.nextTry = Clock::now() + s.backoff;
                s.backoff = std::min(s.backoff * 2, LAST_RETRY);
            }
        }
        s.progress.notify_all();
    };

    // Opened before the first op, so that head() and pending() show what the file already holds.
    openLocal();
    bool finalSend = false;
    for (;;) {
        std::vector<Op> ops;
        bool send = false;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            for (;;) {
                const bool sendReady = s.sendDue && !s.abortSend && Clock::now() >= s.nextTry;
                if (!s.queue.empty() || sendReady || s.stop)
                    break;
                // A send put off by a failure sleeps until nextTry at the latest; otherwise only a
                // notify wakes the thread. The loop checks again after each wake-up, which also
                // covers spurious ones.
                if (s.sendDue && !s.abortSend)
                    s.wake.wait_until(lock, s.nextTry);
                else
                    s.wake.wait(lock);
            }
            // The whole queue is taken at once and written outside the lock, so callers can go on
            // queueing meanwhile.
            ops.assign(std::make_move_iterator(s.queue.begin()),
                       std::make_move_iterator(s.queue.end()));
            s.queue.clear();
            send = s.sendDue && !s.abortSend && Clock::now() >= s.nextTry;
            // A released writer still gets a send that is due, but does not sit out a retry wait:
            // with nextTry ahead, send is false and the thread ends, leaving the records in the
            // outbox.
            if (ops.empty() && s.stop && (!s.released || finalSend || !send))
                break;
        }
        if (!ops.empty()) {
            apply(ops);
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.applied += ops.size();
                // Worked out again because a finish or report just applied may have made a send
                // due. Newly queued ops put it off, so the file comes first.
                send = s.sendDue && !s.abortSend && Clock::now() >= s.nextTry && s.queue.empty();
            }
            s.progress.notify_all();
        }
        if (send) {
            sendRound();
            std::lock_guard<std::mutex> lock(s.mutex);
            // A round that ends with stop set counts as the last one needed, so a failing server
            // cannot keep a released writer's thread going.
            finalSend = s.stop;
        }
    }
    server.reset();
    local.reset();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ended = true;
    s.progress.notify_all();
    // Runs on this thread with the lock held, so it may only post the deletion: deleting the
    // writer here would make the thread join itself.
    if (s.whenEnded)
        s.whenEnded();
}

namespace {

// Holds a released writer until its thread has ended, then deletes it on
// the application's thread; the application object deletes what is left
// when it goes.
class ParkedWriter : public QObject {
public:
    ParkedWriter(std::unique_ptr<HistoryWriter> writer, QObject* parent)
        : QObject(parent), writer_(std::move(writer)) {}
    ~ParkedWriter() override { writer_.reset(); }
    ParkedWriter(const ParkedWriter&) = delete;
    ParkedWriter& operator=(const ParkedWriter&) = delete;

private:
    std::unique_ptr<HistoryWriter> writer_;
};

} // namespace

void HistoryWriter::release(std::unique_ptr<HistoryWriter> writer) {
    if (!writer)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return; // joined here, as the writer goes
    // Taken before the move, which leaves writer null. The parked object owns the writer and so
    // keeps Shared alive.
    Shared& s = *writer->shared_;
    auto* parked = new ParkedWriter(std::move(writer), app);
    std::lock_guard<std::mutex> lock(s.mutex);
    // whenEnded will not be called any more, so the deletion is posted here. It runs from this
    // thread's event loop, after this function has returned and let go of the lock.
    if (!s.started || s.ended) {
        QMetaObject::invokeMethod(
            parked, [parked] { delete parked; }, Qt::QueuedConnection);
        return;
    }
    s.stop = true;
    // abortSend stays false, unlike in the destructor, so a send that is due can still run.
    s.released = true;
    // Posted under the lock: the parked object's destructor takes it too
    // (through the writer's), so the call cannot meet a half-gone object.
    s.whenEnded = [parked] {
        QMetaObject::invokeMethod(
            parked, [parked] { delete parked; }, Qt::QueuedConnection);
    };
    s.wake.notify_all();
}
