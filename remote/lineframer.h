// Cuts a client's byte stream into lines: LF ends a line, a CR before it is
// dropped (clients written for instruments send either). A line longer than
// the limit is not kept: its bytes are thrown away up to its LF and the
// caller is told once, so a client that never sends an LF costs no more than
// the limit.
#pragma once

#include <QByteArray>

#include <optional>

class LineFramer {
public:
    // Far above any line of the source's language or the program's own.
    static constexpr qsizetype DEFAULT_MAX_LINE = 4096;

    struct Line {
        QByteArray text;       // without its line end
        bool overlong = false; // text is empty: the line was thrown away
    };

    explicit LineFramer(qsizetype maxLine = DEFAULT_MAX_LINE) : maxLine_(maxLine) {}

    void feed(const QByteArray& bytes);
    // The next whole line, in order; nullopt when none is complete yet.
    std::optional<Line> takeLine();
    // Bytes held: at most the limit plus the last feed.
    qsizetype held() const { return buffer_.size() - start_; }

private:
    qsizetype maxLine_;
    QByteArray buffer_;
    qsizetype start_ = 0;
    // Inside an overlong line: bytes up to the next LF are dropped.
    bool discarding_ = false;
};
