#include "transcript.h"

#include <algorithm>

Transcript::Transcript(int maxLines, qint64 maxBytes, int dropBatch)
    : maxLines_(maxLines), maxBytes_(maxBytes), dropBatch_(dropBatch) {}

void Transcript::append(const QString& text) {
    QString line = text;
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == QLatin1Char('\n') || line[end - 1] == QLatin1Char('\r')))
        --end;
    const qsizetype longest = static_cast<qsizetype>(maxBytes_ / 2 / 4);
    if (end > longest) {
        line = line.left(longest) +
               QStringLiteral(" ... (%1 more characters not kept)").arg(end - longest);
    } else if (end < line.size()) {
        line = line.left(end);
    }
    // Room left over in a string the caller built is held as long as the
    // line is, and the byte bound would not see it.
    if (line.capacity() > line.size() + 8)
        line.squeeze();
    bytes_ += cost(line);
    longest_ = std::max(longest_, line.size());
    lines_.push_back(std::move(line));

    std::size_t drop = 0;
    const auto count = static_cast<std::int64_t>(lines_.size());
    if (count > maxLines_)
        drop = static_cast<std::size_t>(count - maxLines_ + std::min(dropBatch_, maxLines_ / 2));
    if (bytes_ > maxBytes_) {
        // Over the byte bound: the oldest lines until an eighth of it is free.
        const qint64 target = maxBytes_ - maxBytes_ / 8;
        qint64 left = bytes_;
        std::size_t lines = 0;
        while (lines < lines_.size() && left > target)
            left -= cost(lines_[lines++]);
        drop = std::max(drop, lines);
    }
    // The newest line always stays.
    dropOldest(std::min(drop, lines_.size() - 1));
}

void Transcript::dropOldest(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes_ -= cost(lines_[i]);
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
    dropped_ += static_cast<std::int64_t>(count);
    // A deque keeps the blocks it had at its largest; a ring that went
    // through a burst of long lines gives that memory back.
    if (count > 0 && lines_.size() < static_cast<std::size_t>(maxLines_) / 4)
        lines_.shrink_to_fit();
}

void Transcript::clear() {
    lines_ = {};
    dropped_ = 0;
    bytes_ = 0;
    longest_ = 0;
}

int Transcript::rowCount() const {
    return static_cast<int>(lines_.size()) + (hasDroppedNote() ? 1 : 0);
}

QString Transcript::droppedNote() const {
    return QStringLiteral("(%1 older lines dropped)").arg(dropped_);
}

QString Transcript::row(int r) const {
    if (hasDroppedNote()) {
        if (r == 0)
            return droppedNote();
        --r;
    }
    return lines_[static_cast<std::size_t>(r)];
}

QString Transcript::text(std::int64_t endNumber) const {
    const std::int64_t end =
        endNumber < 0 ? this->endNumber() : std::min(endNumber, this->endNumber());
    QString all;
    qsizetype size = hasDroppedNote() ? droppedNote().size() + 1 : 0;
    for (std::int64_t n = firstNumber(); n < end; ++n)
        size += line(n).size() + 1;
    all.reserve(size);
    if (hasDroppedNote())
        all += droppedNote();
    for (std::int64_t n = firstNumber(); n < end; ++n) {
        if (!all.isEmpty() || n > firstNumber())
            all += QLatin1Char('\n');
        all += line(n);
    }
    return all;
}
