// Growable byte buffers of the serial port component.
//
// TTezTxBuffer is the transmit queue: bytes waiting behind the chunk in
// flight. TTezCommBuffer holds received bytes until the handler takes them,
// and remembers how far line-end scanning has progressed. Neither is thread
// safe; the component guards the receive buffer with its own mutex.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <vector>

class TTezTxBuffer {
public:
    // Appends Len bytes; Len <= 0 is ignored.
    void Write(const char* Data, std::ptrdiff_t Len);
    // Removes and returns up to MaxLen queued bytes (empty when none).
    QByteArray Read(std::size_t MaxLen);
    std::size_t Count() const { return FWritePtr - FReadPtr; }
    void Clear() { FReadPtr = FWritePtr = 0; }

private:
    std::vector<char> FData;
    std::size_t FReadPtr = 0;
    std::size_t FWritePtr = 0;
};

class TTezCommBuffer {
public:
    // A writable tail of at least Len bytes. Unread bytes are moved to the
    // front before the block grows, so a stream that never reads empty (a
    // partial line always pending) does not grow the block without bound.
    char* Reserve(std::size_t Len);
    // Marks Len bytes of the reserved tail as received.
    void Commit(std::size_t Len) { FWritePtr += Len; }

    std::size_t Unread() const { return FWritePtr - FReadPtr; }
    // Copies up to Len unread bytes to Dest (drops them when Dest is null) and
    // returns their number. When everything has been read all positions go
    // back to the start.
    std::size_t Take(char* Dest, std::size_t Len);

    // Scans for LineEnd from where the last scan stopped. On a match the
    // line ends after it and the result is true; otherwise scanning resumes
    // where a line end split across reads can still start.
    bool FindLineEnd(const QByteArray& LineEnd);
    // Unread bytes up to the end of the last line end found (0 when no
    // complete line is unread).
    std::size_t LineBytes() const { return FLineEndPtr > FReadPtr ? FLineEndPtr - FReadPtr : 0; }

    void Clear() { FReadPtr = FWritePtr = FLineEndPtr = FScanPtr = 0; }
    std::size_t Capacity() const { return FData.size(); }

private:
    std::vector<char> FData;
    std::size_t FReadPtr = 0;
    std::size_t FWritePtr = 0;
    std::size_t FLineEndPtr = 0;
    std::size_t FScanPtr = 0;
};
