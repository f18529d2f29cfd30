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

// One record, read in order, to be hashed and its signature checked.
struct Job {
    std::int64_t position = 0;
    QString name;
    bool isRun = true;
    RecordPlace place;
    QStringList values;
    QList<QStringList> rows;
    QString storedHash;
    QByteArray signer;
    QByteArray signature;
};

enum class Fault { None, Hash, Signature };

struct Failure {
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
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
        for (unsigned n = 0; n < threads; ++n)
            workers_.emplace_back([this] { work(); });
        maxQueued_ = 4 * threads;
    }
    ~RecordVerifier() { finish(); }
    RecordVerifier(const RecordVerifier&) = delete;
    RecordVerifier& operator=(const RecordVerifier&) = delete;

    void add(Job&& job) {
        batch_.push_back(std::move(job));
        if (batch_.size() >= BATCH)
            hand();
    }
    // Waits for every record handed over; the first by position that failed.
    Failure finish() {
        hand();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        work_.notify_all();
        for (std::thread& worker : workers_)
            if (worker.joinable())
                worker.join();
        return failure_;
    }

private:
    static constexpr std::size_t BATCH = 256;

    void hand() {
        if (batch_.empty())
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        space_.wait(lock, [this] { return queue_.size() < maxQueued_; });
        queue_.push_back(std::move(batch_));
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
                if (queue_.empty())
                    return;
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            space_.notify_one();
            for (const Job& job : batch) {
                const Fault fault = verify(job);
                if (fault != Fault::None)
                    note(job, fault);
            }
        }
    }

    static Fault verify(const Job& job) {
        const QByteArray hash = job.isRun ? runRecordHash(job.place, job.values, job.rows)
                                          : reportRecordHash(job.place, job.values);
        if (QString::fromLatin1(hash.toHex()) != job.storedHash)
            return Fault::Hash;
        if (job.place.version == RECORD_SIGNED && !signatureValid(job.signer, hash, job.signature))
            return Fault::Signature;
        return Fault::None;
    }

    void note(const Job& job, Fault fault) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.position != 0 && failure_.position < job.position)
            return;
        failure_ = Failure{job.position, job.name, problemOf(fault), job.place.previousHash};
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
    query.setForwardOnly(true);
    if (!query.exec(sql))
        failRead(history, query);
}

// Where each version's columns stand among those read.
QList<int> positionsOf(const QStringList& wanted, const QStringList& read) {
    QList<int> positions;
    for (const QString& column : wanted)
        positions << static_cast<int>(read.indexOf(column));
    return positions;
}

void take(const QSqlQuery& query, int first, const QList<int>& positions, QStringList& values) {
    values.resize(positions.size());
    for (qsizetype n = 0; n < positions.size(); ++n)
        values[n] = query.value(first + positions[n]).toString();
}

QString shortKey(const QByteArray& key) {
    return QString::fromLatin1(key.toHex().left(16)) + QStringLiteral("...");
}

bool trusted(const ChainTrust& trust, const QByteArray& signer, const QString& station) {
    if (!trust.ownKey.isEmpty() && signer == trust.ownKey)
        return true;
    return trust.registered.value(station).contains(signer);
}

// The columns read: the union of what both record versions hash.
QStringList unionOf(const QStringList& first, const QStringList& second) {
    QStringList all = first;
    for (const QString& column : second)
        if (!all.contains(column))
            all << column;
    return all;
}

} // namespace

QByteArray ownPublicKey(const QString& keyFile) {
    try {
        return stationPublicKey(keyFile);
    } catch (const KeyError&) {
        return QByteArray();
    }
}

ChainCheck checkChain(RunHistory& history, const ChainTrust& trust) {
    ChainCheck check;
    if (!history.exists())
        return check;
    QSqlDatabase& db = history.database();
    check.openRuns = history.openRuns();
    const QString chainId = history.chainId();

    // Fixed columns first: position, version, id (and run), previous and
    // own hash, signer, signature, station; then what the hashes cover.
    constexpr int FIRST = 9;
    const QStringList runColumns =
        unionOf(runHashColumnList(RECORD_KEYLESS), runHashColumnList(RECORD_SIGNED));
    const QList<int> runV1 = positionsOf(runHashColumnList(RECORD_KEYLESS), runColumns);
    const QList<int> runV2 = positionsOf(runHashColumnList(RECORD_SIGNED), runColumns);
    const QStringList rowColumns =
        unionOf(rowHashColumnList(RECORD_KEYLESS), rowHashColumnList(RECORD_SIGNED));
    const QList<int> rowV1 = positionsOf(rowHashColumnList(RECORD_KEYLESS), rowColumns);
    const QList<int> rowV2 = positionsOf(rowHashColumnList(RECORD_SIGNED), rowColumns);
    const QStringList reportColumns =
        unionOf(reportHashColumnList(RECORD_KEYLESS), reportHashColumnList(RECORD_SIGNED));
    const QList<int> reportV1 = positionsOf(reportHashColumnList(RECORD_KEYLESS), reportColumns);
    const QList<int> reportV2 = positionsOf(reportHashColumnList(RECORD_SIGNED), reportColumns);

    QSqlQuery runs(db);
    run(history, runs,
        QStringLiteral("SELECT chain_seq, record_version, id, 0, prev_hash, record_hash, signer,"
                       " signature, station, %1 FROM runs WHERE chain_seq IS NOT NULL"
                       " ORDER BY chain_seq")
            .arg(columnText(runColumns)));
    // Rows in the order of their runs' positions: the runs' position index
    // outside, each run's rows by their key inside, so nothing is sorted.
    QSqlQuery rows(db);
    run(history, rows,
        QStringLiteral("SELECT r.chain_seq, %1 FROM runs r JOIN result_rows rr ON rr.run_id = r.id"
                       " WHERE r.chain_seq IS NOT NULL ORDER BY r.chain_seq, rr.row_index")
            .arg(columnText(rowColumns, QStringLiteral("rr"))));
    QSqlQuery reports(db);
    run(history, reports,
        QStringLiteral("SELECT chain_seq, record_version, id, run_id, prev_hash, record_hash,"
                       " signer, signature, station, %1 FROM (SELECT rp.*, runs.uuid AS run_uuid,"
                       " runs.station AS station FROM reports rp"
                       " LEFT JOIN runs ON runs.id = rp.run_id) ORDER BY chain_seq")
            .arg(columnText(reportColumns)));

    RecordVerifier verifier;
    Failure structural;
    bool haveRun = runs.next();
    bool haveRow = rows.next();
    bool haveReport = reports.next();
    std::int64_t expected = 1;
    QString previous;
    bool signedSeen = false;
    while (haveRun || haveReport) {
        const bool isRun =
            haveRun && (!haveReport || runs.value(0).toLongLong() < reports.value(0).toLongLong());
        QSqlQuery& record = isRun ? runs : reports;
        Job job;
        job.isRun = isRun;
        job.position = record.value(0).toLongLong();
        const int version = record.value(1).toInt();
        job.name = isRun ? QStringLiteral("run %1").arg(record.value(2).toLongLong())
                         : QStringLiteral("report %1 of run %2")
                               .arg(record.value(2).toLongLong())
                               .arg(record.value(3).toLongLong());
        job.place = RecordPlace{version, chainId, job.position, record.value(4).toString()};
        job.storedHash = record.value(5).toString();
        job.signer = QByteArray::fromHex(record.value(6).toString().toLatin1());
        job.signature = QByteArray::fromHex(record.value(7).toString().toLatin1());
        const QString station = record.value(8).toString();
        const bool keyless = version == RECORD_KEYLESS;
        if (isRun) {
            take(record, FIRST, keyless ? runV1 : runV2, job.values);
            while (haveRow && rows.value(0).toLongLong() <= job.position) {
                if (rows.value(0).toLongLong() == job.position) {
                    job.rows.append(QStringList());
                    take(rows, 1, keyless ? rowV1 : rowV2, job.rows.back());
                }
                haveRow = rows.next();
            }
        } else {
            take(record, FIRST, keyless ? reportV1 : reportV2, job.values);
        }

        const auto broken = [&](const QString& problem) {
            structural = Failure{job.position, job.name, problem, previous};
        };
        if (job.position != expected) {
            broken(QStringLiteral("the record at chain position %1 is missing; this one is at "
                                  "position %2")
                       .arg(expected)
                       .arg(job.position));
            break;
        }
        if (job.place.previousHash != previous) {
            broken(QStringLiteral("it does not hold the hash of the record before it (that "
                                  "record was changed or replaced)"));
            break;
        }
        if (keyless) {
            if (signedSeen) {
                broken(QStringLiteral("it carries no signature, though records before it do: "
                                      "it was put in without the station's key"));
                break;
            }
            ++check.keylessRecords;
        } else if (version == RECORD_SIGNED) {
            signedSeen = true;
            if (!trusted(trust, job.signer, station)) {
                broken(QStringLiteral("it is signed with key %1, which is not this station's key "
                                      "and not registered on the shared server for station "
                                      "\"%2\"")
                           .arg(shortKey(job.signer), station));
                break;
            }
        } else {
            broken(QStringLiteral("it is of no known record version (%1)").arg(version));
            break;
        }
        previous = job.storedHash;
        ++expected;
        verifier.add(std::move(job));
        if (isRun)
            haveRun = runs.next();
        else
            haveReport = reports.next();
    }

    Failure first = verifier.finish();
    if (structural.position != 0 && (first.position == 0 || structural.position < first.position))
        first = structural;
    if (first.position != 0) {
        check.intact = false;
        check.firstBad = first.name;
        check.problem = first.problem;
        check.records = first.position - 1;
        check.head = ChainHead{first.position - 1, first.previousHash};
        return check;
    }
    check.records = expected - 1;
    check.head = ChainHead{expected - 1, previous};

    QSqlQuery outside(db);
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
