// The receive buffer's line framing, driven the way the serial component
// drives it in line mode: bytes arrive in reads of any size, complete lines
// are taken as soon as they are found, and a line that reaches the 64 KiB
// bound without its end is taken as it stands. Every byte comes out once and
// in order, every piece ends at its first line end (or is a full bound
// without one), and the buffer never holds more than the bound.
#include "fuzzcheck.h"

#include "comport.h"
#include "serialbuffer.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t BOUND = ComPort::RX_LIMIT;

// Four bounds' worth of stream show everything the bound does; more only
// slows the fuzzing down.
constexpr qsizetype STREAM_MAX = 4 * static_cast<qsizetype>(BOUND);

// The stream an input stands for: byte 0xFF, a count and a byte give that
// byte (count + 1) * 1024 times, so short inputs reach the bound; every
// other byte stands for itself.
QByteArray expand(const std::uint8_t* data, std::size_t size) {
    QByteArray stream;
    for (std::size_t i = 0; i < size && stream.size() < STREAM_MAX; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            stream.append(static_cast<qsizetype>(data[i + 1] + 1) * 1024,
                          static_cast<char>(data[i + 2]));
            i += 2;
        } else {
            stream.append(static_cast<char>(data[i]));
        }
    }
    return stream;
}

void checkPiece(const QByteArray& piece, const QByteArray& lineEnd) {
    FUZZ_CHECK(!piece.isEmpty());
    const qsizetype end = piece.indexOf(lineEnd);
    if (end < 0)
        FUZZ_CHECK(static_cast<std::size_t>(piece.size()) == BOUND);
    else
        FUZZ_CHECK(end + lineEnd.size() == piece.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    // Bytes 0-1: the line end (one byte when both are equal); byte 2: seeds
    // the read sizes.
    const QByteArray lineEnd = data[0] == data[1]
                                   ? QByteArray(1, static_cast<char>(data[0]))
                                   : QByteArray(reinterpret_cast<const char*>(data), 2);
    std::uint32_t seed = data[2] + 1u;
    const QByteArray stream = expand(data + 3, size - 3);

    TezCommBuffer buffer;
    QByteArray delivered;
    const auto take = [&](std::size_t count) {
        QByteArray piece(static_cast<qsizetype>(count), '\0');
        FUZZ_CHECK(buffer.take(piece.data(), count) == count);
        checkPiece(piece, lineEnd);
        delivered += piece;
    };
    qsizetype at = 0;
    while (at < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        std::size_t read = std::min<std::size_t>(1 + (seed >> 16) % 4096,
                                                 static_cast<std::size_t>(stream.size() - at));
        while (read > 0) {
            if (buffer.unread() >= BOUND)
                take(buffer.unread()); // the overlong line, as it stands
            const std::size_t n = std::min(read, BOUND - buffer.unread());
            std::memcpy(buffer.reserve(n), stream.constData() + at, n);
            buffer.commit(n);
            at += static_cast<qsizetype>(n);
            read -= n;
            FUZZ_CHECK(buffer.unread() <= BOUND);
            FUZZ_CHECK(buffer.capacity() <= 2 * BOUND);
            while (buffer.lineBytes() > 0 || buffer.findLineEnd(lineEnd))
                take(buffer.lineBytes());
        }
    }
    // What is left is the start of a line still without its end.
    QByteArray rest(static_cast<qsizetype>(buffer.unread()), '\0');
    buffer.take(rest.data(), buffer.unread());
    FUZZ_CHECK(rest.indexOf(lineEnd) < 0);
    FUZZ_CHECK(delivered + rest == stream);
    return 0;
}
