/*
 * Merges runs and reports into one sequence by chain position and checks it in two halves. The
 * scan in checkChain() tests order, links and signers, then hands each record that passes to a
 * RecordVerifier, whose threads recompute the hash and check the signature. The scan trusts a
 * stored hash only for the moment: nothing is settled until finish() has joined the threads. Both
 * halves report a Failure, and the one with the lowest position decides the result.
 */
#include "chaincheck.h"

#include "historyschema.h"
#include "stationkey.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One record, read in order, to be hashed and its signature checked. Its
// name is made only when it fails.
struct Job {
    bool isRun = true;
    std::int64_t id = 0;
    // The run a report belongs to; the runs' statement selects a constant 0 here.
    std::int64_t run = 0;
    RecordPlace place;
    QString input;
    QStringList rows;
    QString storedHash;
    QString signer;    // hex
    QString signature; // hex
};

QString nameOf(const Job& job) {
    return job.isRun ? QStringLiteral("run %1").arg(job.id)
                     : QStringLiteral("report %1 of run %2").arg(job.id).arg(job.run);
}

enum class Fault { None, Hash, Signature };

struct Failure {
    // 0 means no failure, which works because chain positions start at 1.
    std::int64_t position = 0;
    QString name;
    QString problem;
    // The stored hash of the record before it, the newest that fits.
    QString previousHash;
};

QString problemOf(Fault fault) {
    return fault == Fault::Hash
               ? QStringLiteral("its fields or result rows were changed after it was recorded")
               : QStringLiteral("its signature does not fit it: it was written again by someone "
                                "without the station's key");
}

// Hashes and checks signatures on threads of its own. Batches keep the
// hand-over cheap; a bounded queue keeps the scan from running far ahead.
class RecordVerifier {
public:
    RecordVerifier() {
        // hardware_concurrency() may return 0 when the count is unknown, hence the lower bound of
        // 1.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        for (unsigned n = 0; n < threads; ++n)
            workers_.emplace_back([this] { work(); });
        // With 8 threads up to 32 batches of 256 wait, 8192 records. Only hand() reads the limit,
        // on the scan's thread, so it may be set after the workers have started.
        maxQueued_ = 4 * threads;
    }
    // Joins the workers also when the scan leaves by an exception; destroying a thread that is
    // still joinable would end the program. After an explicit finish() this second call finds an
    // empty batch and nothing to join.
    ~RecordVerifier() { finish(); }
    RecordVerifier(const RecordVerifier&) = delete;
    RecordVerifier& operator=(const RecordVerifier&) = delete;

    // Called from the scan's thread alone: batch_ is filled without the lock, and only hand()
    // passes it to the workers.
    void add(Job&& job) {
        batch_.push_back(std::move(job));
        if (batch_.size() >= BATCH)
            hand();
    }
    // Waits for every record handed over; the first by position that failed.
    Failure finish() {
        // The last batch is usually not full, so it has to be queued here, before done_ lets the
        // workers leave.
        hand();
        {
            // Set under the lock, so a worker that has just found the queue empty cannot miss the
            // wake-up between its test and its wait.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable())
                worker.join();
        // Read without the lock: after the joins no worker is left to write it.
        return failure_;
    }

private:
    static constexpr std::size_t BATCH = 256;

    void hand() {
        if (batch_.empty())
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        // Blocks the scan while the queue is full; a worker wakes it after taking a batch.
        space_.wait(lock, [this] { return queue_.size() < maxQueued_; });
        queue_.push_back(std::move(batch_));
        // A moved-from vector has no promised content, so the next batch starts from a new one.
        batch_ = {};
        lock.unlock();
        work_.notify_one();
    }

    void work() {
        for (;;) {
            std::vector<Job> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return !queue_.empty() || done_; });
                // The queue is tested rather than done_, so batches still waiting at the end are
                // checked before the workers stop.
                if (queue_.empty())
                    return;
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            // The place is free as soon as the batch is taken, so the scan can refill it while
            // this batch is being verified.
            space_.notify_one();
            for (const Job& job : batch) {
                const Fault fault = verify(job);
                if (fault != Fault::None)
                    note(job, fault);
            }
        }
    }

    static Fault verify(const Job& job) {
        const QByteArray hash = job.isRun ? runRecordHash(job.place, job.input, job.rows)
                                          : reportRecordHash(job.place, job.input);
        // toHex() writes lower case, so a stored hash in upper case would count as changed.
        if (hash.toHex() != job.storedHash.toLatin1())
            return Fault::Hash;
        // The signature covers the raw hash bytes, not their hex text. A keyless record has only
        // its hash to check.
        if (job.place.version == RECORD_SIGNED &&
            !signatureValid(QByteArray::fromHex(job.signer.toLatin1()), hash,
                            QByteArray::fromHex(job.signature.toLatin1())))
            return Fault::Signature;
        return Fault::None;
    }

    void note(const Job& job, Fault fault) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Workers finish in any order, so the lowest position wins: after a failure at 700, one at
        // 300 replaces it and one at 900 is dropped.
        if (failure_.position != 0 && failure_.position < job.place.position)
            return;
        failure_ =
            Failure{job.place.position, nameOf(job), problemOf(fault), job.place.previousHash};
    }

    std::vector<std::thread> workers_;
    std::size_t maxQueued_ = 4;
    std::vector<Job> batch_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable space_;
    std::deque<std::vector<Job>> queue_;
    bool done_ = false;
    Failure failure_;
};

[[noreturn]] void failRead(const RunHistory& history, const QSqlQuery& query) {
    throw HistoryError(QStringLiteral("History \"%1\" cannot be read: %2")
                           .arg(history.fileName(), query.lastError().text())
                           .toStdString());
}

void run(const RunHistory& history, QSqlQuery& query, const QString& sql) {
    // Rows are read once and in order; forward-only spares Qt from caching a whole history in
    // memory.
    query.setForwardOnly(true);
    if (!query.exec(sql))
        failRead(history, query);
}

// Keys compared as the file holds them, in hex, so the scan decodes nothing.
struct HexTrust {
    explicit HexTrust(const ChainTrust& trust) : own(QString::fromLatin1(trust.ownKey.toHex())) {
        for (auto station = trust.registered.cbegin(); station != trust.registered.cend();
             ++station)
            for (const QByteArray& key : station.value())
                registered[station.key()] << QString::fromLatin1(key.toHex());
    }
    // The station's own key counts whatever station name the record bears, a registered key only
    // for the station it is registered for. Without the isEmpty() test a record with an empty
    // signer would match a station that has no key.
    bool trusts(const QString& signer, const QString& station) const {
        return (!own.isEmpty() && signer == own) || registered.value(station).contains(signer);
    }

    QString own;
    QHash<QString, QStringList> registered;
};

} // namespace

QByteArray ownPublicKey(const QString& keyFile) {
    try {
        return stationPublicKey(keyFile);
    } catch (const KeyError&) {
        // A key that cannot be read is not an error here: the check goes on with the registered
        // keys alone.
        return QByteArray();
    }
}

ChainCheck checkChain(RunHistory& history, const ChainTrust& keys) {
    ChainCheck check;
    if (!history.exists())
        return check;
    QSqlDatabase& db = history.database();
    check.openRuns = history.openRuns();
    const QString chainId = history.chainId();

    const HexTrust trust(keys);
    // Position, version, id, run, previous hash, own hash, signer,
    // signature, station, and the input of the hash as SQLite builds it.
    QSqlQuery runs(db);
    // The constant 0 stands where the reports' statement has run_id, so the loop reads both kinds
    // by the same column numbers. Runs without a position are left out here and looked for at the
    // end.
    run(history, runs,
        QStringLiteral("SELECT chain_seq, record_version, id, 0, prev_hash, record_hash, signer,"
                       " signature, station, %1 FROM runs WHERE chain_seq IS NOT NULL"
                       " ORDER BY chain_seq")
            .arg(versionedHashInputSql(runHashColumnList, QStringLiteral("record_version"))));
    // Rows in the order of their runs' positions: the runs' position index
    // outside, each run's rows by their key inside, so nothing is sorted.
    QSqlQuery rows(db);
    run(history, rows,
        QStringLiteral("SELECT r.chain_seq, %1 FROM runs r JOIN result_rows rr ON rr.run_id = r.id"
                       " WHERE r.chain_seq IS NOT NULL ORDER BY r.chain_seq, rr.row_index")
            .arg(versionedHashInputSql(rowHashColumnList, QStringLiteral("r.record_version"),
                                       QStringLiteral("rr"))));
    QSqlQuery reports(db);
    // The LEFT JOIN keeps a report whose run is gone; an inner join would drop it and make its
    // position look missing.
    run(history, reports,
        QStringLiteral("SELECT chain_seq, record_version, id, run_id, prev_hash, record_hash,"
                       " signer, signature, station, %1 FROM (SELECT rp.*, runs.uuid AS run_uuid,"
                       " runs.station AS station FROM reports rp"
                       " LEFT JOIN runs ON runs.id = rp.run_id) ORDER BY chain_seq")
            .arg(versionedHashInputSql(reportHashColumnList, QStringLiteral("record_version"))));

    RecordVerifier verifier;
    Failure structural;
    bool haveRun = runs.next();
    bool haveRow = rows.next();
    bool haveReport = reports.next();
    std::int64_t expected = 1;
    QString previous;
    bool signedSeen = false;
    while (haveRun || haveReport) {
        // Takes the lower position of the two cursors: runs at 1, 2, 5 and reports at 3, 4 come
        // out as 1 to 5. When both stand at the same position the report goes first, and the run
        // then fails the position test.
        const bool isRun =
            haveRun && (!haveReport || runs.value(0).toLongLong() < reports.value(0).toLongLong());
        QSqlQuery& record = isRun ? runs : reports;
        Job job;
        job.isRun = isRun;
        const int version = record.value(1).toInt();
        job.place =
            RecordPlace{version, chainId, record.value(0).toLongLong(), record.value(4).toString()};
        job.id = record.value(2).toLongLong();
        job.run = record.value(3).toLongLong();
        job.storedHash = record.value(5).toString();
        job.signer = record.value(6).toString();
        job.signature = record.value(7).toString();
        job.input = record.value(9).toString();
        const std::int64_t position = job.place.position;
        if (isRun) {
            // The row cursor only moves forward: it stops at the first row beyond this run and
            // keeps it for a later one.
            while (haveRow && rows.value(0).toLongLong() <= position) {
                if (rows.value(0).toLongLong() == position)
                    job.rows << rows.value(1).toString();
                haveRow = rows.next();
            }
        }

        const auto broken = [&](const QString& problem) {
            // previous still holds the hash of the last record that passed, since it moves on only
            // at the end of the loop's body.
            structural = Failure{position, nameOf(job), problem, previous};
        };
        if (position != expected) {
            broken(QStringLiteral("the record at chain position %1 is missing; this one is at "
                                  "position %2")
                       .arg(expected)
                       .arg(position));
            break;
        }
        // previous starts empty, so the record at position 1 must hold no previous hash.
        if (job.place.previousHash != previous) {
            broken(QStringLiteral("it does not hold the hash of the record before it (that "
                                  "record was changed or replaced)"));
            break;
        }
        if (version == RECORD_KEYLESS) {
            // Keyless records may only form the beginning of the chain; otherwise someone without
            // the key could append one with a correct hash.
            if (signedSeen) {
                broken(QStringLiteral("it carries no signature, though records before it do: "
                                      "it was put in without the station's key"));
                break;
            }
            ++check.keylessRecords;
        } else if (version == RECORD_SIGNED) {
            signedSeen = true;
            const QString station = record.value(8).toString();
            // Only asks whether the key counts; whether the signature fits the record is left to
            // the workers.
            if (!trust.trusts(job.signer, station)) {
                broken(QStringLiteral("it is signed with key %1..., which is not this station's "
                                      "key and not registered on the shared server for station "
                                      "\"%2\"")
                           .arg(job.signer.left(16), station));
                break;
            }
        } else {
            broken(QStringLiteral("it is of no known record version (%1)").arg(version));
            break;
        }
        // The stored hash, not a recomputed one, so the scan need not wait; if it is wrong, a
        // worker reports this record.
        previous = job.storedHash;
        ++expected;
        // The job is moved away here, so what follows uses isRun and not the job.
        verifier.add(std::move(job));
        if (isRun)
            haveRun = runs.next();
        else
            haveReport = reports.next();
    }

    // Also needed after a break, as records handed over before it may still fail: with the scan
    // stopped at 500 and a bad hash at 120, record 120 is named.
    Failure first = verifier.finish();
    if (structural.position != 0 && (first.position == 0 || structural.position < first.position))
        first = structural;
    if (first.position != 0) {
        check.intact = false;
        check.firstBad = first.name;
        check.problem = first.problem;
        // Everything before the first bad record counts: a failure at 120 gives 119 records and a
        // head at 119, with the hash that record 120 holds as its predecessor's.
        check.records = first.position - 1;
        check.head = ChainHead{first.position - 1, first.previousHash};
        return check;
    }
    // expected is one past the last record; an empty chain gives 0 records and a head at 0 with an
    // empty hash.
    check.records = expected - 1;
    check.head = ChainHead{expected - 1, previous};

    QSqlQuery outside(db);
    // Reached only when the chain itself holds. Open runs have no finish time and are not
    // reported; of several closed ones the lowest id is named, and the records and head set above
    // stay.
    run(history, outside,
        QStringLiteral("SELECT id, verdict FROM runs WHERE finished IS NOT NULL"
                       " AND chain_seq IS NULL ORDER BY id LIMIT 1"));
    if (outside.next()) {
        check.intact = false;
        check.firstBad = QStringLiteral("run %1").arg(outside.value(0).toLongLong());
        check.problem = QStringLiteral("it is closed (%1) but holds no place in the chain: it "
                                       "was put in or changed outside the program")
                            .arg(outside.value(1).toString());
    }
    return check;
}
