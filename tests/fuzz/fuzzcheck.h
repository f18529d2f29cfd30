// Shared by the fuzz harnesses: a check that stops the run with the failed
// condition, so libFuzzer keeps the input that broke it.
#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// The input's bytes as a QByteArray without copying.
#define FUZZ_BYTES(data, size)                                                                     \
    QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
