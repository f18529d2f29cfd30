// Growable byte buffers of the serial port component.
//
// TezTxBuffer is the transmit queue: bytes waiting behind the chunk in
// flight. TezCommBuffer holds received bytes until the handler takes them,
// and remembers how far line-end scanning has progressed. Both are used on
// the GUI thread only.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

class TezTxBuffer {
public:
    // Appends Len bytes; Len <= 0 is ignored.
    void write(const char* data, std::ptrdiff_t len);
    // Removes and returns up to maxLen queued bytes (empty when none).
    QByteArray read(std::size_t maxLen);
    std::size_t count() const { return writePtr_ - readPtr_; }
    void clear() { readPtr_ = writePtr_ = 0; }

private:
    std::vector<char> data_;
    std::size_t readPtr_ = 0;
    std::size_t writePtr_ = 0;
};

class TezCommBuffer {
public:
    // A writable tail of at least Len bytes. Unread bytes are moved to the
    // front before the block grows, so a stream that never reads empty (a
    // partial line always pending) does not grow the block without bound.
    char* reserve(std::size_t len);
    // Marks Len bytes of the reserved tail as received.
    void commit(std::size_t len) { writePtr_ += len; }

    std::size_t unread() const { return writePtr_ - readPtr_; }
    // Copies up to Len unread bytes to Dest (drops them when Dest is null) and
    // returns their number. When everything has been read all positions go
    // back to the start.
    std::size_t take(char* dest, std::size_t len);

    // Scans for lineEnd from where the last scan stopped. On a match the
    // line ends after it and the result is true; otherwise scanning resumes
    // where a line end split across reads can still start.
    bool findLineEnd(const QByteArray& lineEnd);
    // Unread bytes up to the end of the last line end found (0 when no
    // complete line is unread).
    std::size_t lineBytes() const { return lineEndPtr_ > readPtr_ ? lineEndPtr_ - readPtr_ : 0; }

    void clear() { readPtr_ = writePtr_ = lineEndPtr_ = scanPtr_ = 0; }
    std::size_t capacity() const { return data_.size(); }

private:
    std::vector<char> data_;
    std::size_t readPtr_ = 0;
    std::size_t writePtr_ = 0;
    std::size_t lineEndPtr_ = 0;
    std::size_t scanPtr_ = 0;
};
