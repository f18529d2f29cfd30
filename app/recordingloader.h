// Reads a recording for review on a thread of its own, so the window keeps
// answering while a week's file goes in; it tells how far the reading has
// come and can be cancelled.
//
// Every function and signal on the GUI thread. The reading thread works on
// a buffer of its own and hands it over when done; a cancelled reading stops
// within a block of the file and its result is dropped.
#pragma once

#include "trendcsvreader.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

class RecordingLoader : public QObject {
    Q_OBJECT
public:
    // Reads into Into on the reading thread, following and obeying Progress.
    using Read = std::function<TrendCsvReading(TrendBuffer& into, TrendCsvProgress& progress)>;

    explicit RecordingLoader(QObject* parent = nullptr);
    // Cancels what is being read and waits for the thread to stop.
    ~RecordingLoader() override;

    RecordingLoader(const RecordingLoader&) = delete;
    RecordingLoader& operator=(const RecordingLoader&) = delete;

    // Starts a reading; one in progress is cancelled.
    void start(Read read);
    // The reading in progress stops; finished is not emitted for it.
    void cancel();
    bool busy() const { return current_ != nullptr; }
    // How far the reading has come, 0-100; -1 while the size is unknown.
    int percent() const;
    // Threads of cancelled readings not yet stopped.
    std::size_t stopping() const { return stopping_.size(); }

signals:
    // Every PROGRESS_MS while reading.
    void progressed(int percent);
    // Done: the reading's figures and the buffer it filled (empty unless
    // Reading.ok).
    void finished(const TrendCsvReading& reading, std::shared_ptr<TrendBuffer> buffer);

public:
    static constexpr int PROGRESS_MS = 100;

private:
    struct Job;
    void jobDone(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> current_;
    std::vector<std::shared_ptr<Job>> stopping_;
    QTimer* progressTimer_ = nullptr;
};
