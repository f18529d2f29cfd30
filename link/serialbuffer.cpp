/*
 * Keeps queued and received bytes in growing vectors, moving positions instead of erasing what was
 * read. Bytes between readPtr_ and writePtr_ are pending, and a buffer read empty starts again at
 * position 0. A receiver calls reserve(), fills the tail, calls commit(), then uses findLineEnd()
 * and take().
 */
#include "serialbuffer.h"

#include <algorithm>
#include <cstring>

void TezTxBuffer::write(const char* data, std::ptrdiff_t len) {
    if (len <= 0)
        return;
    const auto n = static_cast<std::size_t>(len);
    if (data_.size() - writePtr_ < n)
        data_.resize(writePtr_ + n);
    std::memcpy(data_.data() + writePtr_, data, n);
    writePtr_ += n;
}

QByteArray TezTxBuffer::read(std::size_t maxLen) {
    const std::size_t n = std::min(maxLen, count());
    QByteArray chunk(data_.data() + readPtr_, static_cast<qsizetype>(n));
    readPtr_ += n;
    if (readPtr_ == writePtr_)
        clear();
    return chunk;
}

// The pointer holds until the next reserve(), which may move the bytes or the block.
char* TezCommBuffer::reserve(std::size_t len) {
    if (data_.size() - writePtr_ >= len)
        return data_.data() + writePtr_;
    if (readPtr_ > 0) {
        std::memmove(data_.data(), data_.data() + readPtr_, unread());
        writePtr_ -= readPtr_;
        // The last line end may lie before readPtr_; the min() makes it 0 instead of wrapping
        // below zero.
        lineEndPtr_ -= std::min(lineEndPtr_, readPtr_);
        scanPtr_ -= std::min(scanPtr_, readPtr_);
        readPtr_ = 0;
    }
    if (data_.size() - writePtr_ < len)
        data_.resize(std::max(writePtr_ + len, data_.size() * 2));
    return data_.data() + writePtr_;
}

std::size_t TezCommBuffer::take(char* dest, std::size_t len) {
    const std::size_t n = std::min(len, unread());
    if (n > 0 && dest)
        std::memcpy(dest, data_.data() + readPtr_, n);
    readPtr_ += n;
    scanPtr_ = std::max(scanPtr_, readPtr_);
    if (readPtr_ >= writePtr_)
        clear();
    return n;
}

bool TezCommBuffer::findLineEnd(const QByteArray& lineEnd) {
    const auto len = static_cast<std::size_t>(lineEnd.size());
    if (len == 0 || writePtr_ - scanPtr_ < len)
        return false;
    const char* begin = data_.data() + scanPtr_;
    const char* end = data_.data() + writePtr_;
    const char* hit = std::search(begin, end, lineEnd.constData(), lineEnd.constData() + len);
    if (hit != end) {
        lineEndPtr_ = scanPtr_ = static_cast<std::size_t>(hit - data_.data()) + len;
        return true;
    }
    // With "\r\n" and writePtr_ at 10, scanning resumes at 9, where a lone "\r" may wait for its
    // "\n".
    scanPtr_ = writePtr_ - (len - 1);
    return false;
}
