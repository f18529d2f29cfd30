// The terminal's transcript: the newest lines of the communication log in a
// ring bounded by lines and by bytes, so days of polling keep it small and a
// line costs the same on the first day as on the seventh. Old lines go a
// batch at a time; from then on the first row says how many have gone, in
// the window and in a saved log.
//
// Lines are numbered from the first appended since the last clear; the held
// ones are [firstNumber(), endNumber()). Rows are what is shown: the note of
// dropped lines (when any are) and then the held lines.
//
// Plain logic, no widgets; not thread-safe.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>

class Transcript {
public:
    // What a held line is counted as besides its characters (two bytes
    // each): the string's header and its place in the ring.
    static constexpr qint64 LINE_OVERHEAD_BYTES = 64;

    Transcript(int maxLines, qint64 maxBytes, int dropBatch);

    // Appends one line; a line end at its end is dropped, and a line longer
    // than a quarter of the byte bound is cut there and says how much went.
    void append(const QString& text);
    void clear();

    void setMaxLines(int lines) { maxLines_ = lines; }
    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes; }

    std::int64_t firstNumber() const { return dropped_; }
    std::int64_t endNumber() const { return dropped_ + static_cast<std::int64_t>(lines_.size()); }
    // The held line numbered N.
    const QString& line(std::int64_t n) const {
        return lines_[static_cast<std::size_t>(n - dropped_)];
    }
    // How many of the oldest lines have gone.
    std::int64_t droppedLines() const { return dropped_; }
    // The bytes the held lines are counted as.
    qint64 bytes() const { return bytes_; }
    // The longest line held since the last clear, in characters (an upper
    // bound: it is not lowered when that line goes).
    qsizetype longestLine() const { return longest_; }

    int rowCount() const;
    // Row R: the note of dropped lines first, when there is one.
    QString row(int r) const;
    bool hasDroppedNote() const { return dropped_ > 0; }
    // "(12 older lines dropped)".
    QString droppedNote() const;
    // Rows [0, rowCount()) joined by "\n"; only lines numbered below
    // EndNumber when it is given.
    QString text(std::int64_t endNumber = -1) const;

private:
    static qint64 cost(const QString& line) { return 2 * line.size() + LINE_OVERHEAD_BYTES; }
    void dropOldest(std::size_t count);

    std::deque<QString> lines_;
    int maxLines_;
    qint64 maxBytes_;
    int dropBatch_;
    std::int64_t dropped_ = 0;
    qint64 bytes_ = 0;
    qsizetype longest_ = 0;
};
