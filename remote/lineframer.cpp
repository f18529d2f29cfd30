#include "lineframer.h"

void LineFramer::feed(const QByteArray& bytes) {
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<LineFramer::Line> LineFramer::takeLine() {
    for (;;) {
        const qsizetype end = buffer_.indexOf('\n', start_);
        if (end < 0) {
            // No line end yet: an overlong line is dropped as it comes.
            if (buffer_.size() - start_ > maxLine_) {
                const bool first = !discarding_;
                discarding_ = true;
                buffer_.clear();
                start_ = 0;
                if (first)
                    return Line{{}, true};
            }
            return std::nullopt;
        }
        qsizetype length = end - start_;
        const bool wasDiscarding = discarding_;
        discarding_ = false;
        if (wasDiscarding) {
            // The rest of a line already reported.
            start_ = end + 1;
            continue;
        }
        if (length > 0 && buffer_[end - 1] == '\r')
            --length;
        Line line;
        if (length > maxLine_)
            line.overlong = true;
        else
            line.text = buffer_.mid(start_, length);
        start_ = end + 1;
        // Compact once the taken part outweighs what is left.
        if (start_ > 4096 && start_ * 2 > buffer_.size()) {
            buffer_.remove(0, start_);
            start_ = 0;
        }
        return line;
    }
}
