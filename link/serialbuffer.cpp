#include "serialbuffer.h"

#include <algorithm>
#include <cstring>

void TTezTxBuffer::Write(const char* Data, std::ptrdiff_t Len) {
    if (Len <= 0)
        return;
    const auto N = static_cast<std::size_t>(Len);
    if (FData.size() - FWritePtr < N)
        FData.resize(FWritePtr + N);
    std::memcpy(FData.data() + FWritePtr, Data, N);
    FWritePtr += N;
}

QByteArray TTezTxBuffer::Read(std::size_t MaxLen) {
    const std::size_t N = std::min(MaxLen, Count());
    QByteArray Chunk(FData.data() + FReadPtr, static_cast<qsizetype>(N));
    FReadPtr += N;
    if (FReadPtr == FWritePtr)
        Clear();
    return Chunk;
}

char* TTezCommBuffer::Reserve(std::size_t Len) {
    if (FData.size() - FWritePtr >= Len)
        return FData.data() + FWritePtr;
    if (FReadPtr > 0) {
        std::memmove(FData.data(), FData.data() + FReadPtr, Unread());
        FWritePtr -= FReadPtr;
        FLineEndPtr -= std::min(FLineEndPtr, FReadPtr);
        FScanPtr -= std::min(FScanPtr, FReadPtr);
        FReadPtr = 0;
    }
    if (FData.size() - FWritePtr < Len)
        FData.resize(std::max(FWritePtr + Len, FData.size() * 2));
    return FData.data() + FWritePtr;
}

std::size_t TTezCommBuffer::Take(char* Dest, std::size_t Len) {
    const std::size_t N = std::min(Len, Unread());
    if (N > 0 && Dest)
        std::memcpy(Dest, FData.data() + FReadPtr, N);
    FReadPtr += N;
    FScanPtr = std::max(FScanPtr, FReadPtr);
    if (FReadPtr >= FWritePtr)
        Clear();
    return N;
}

bool TTezCommBuffer::FindLineEnd(const QByteArray& LineEnd) {
    const auto Len = static_cast<std::size_t>(LineEnd.size());
    if (Len == 0 || FWritePtr - FScanPtr < Len)
        return false;
    const char* Begin = FData.data() + FScanPtr;
    const char* End = FData.data() + FWritePtr;
    const char* Hit = std::search(Begin, End, LineEnd.constData(), LineEnd.constData() + Len);
    if (Hit != End) {
        FLineEndPtr = FScanPtr = static_cast<std::size_t>(Hit - FData.data()) + Len;
        return true;
    }
    FScanPtr = FWritePtr - (Len - 1);
    return false;
}
