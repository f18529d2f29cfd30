// A chain's newest record, as reports, JUnit files and the server keep it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

struct ChainHead {
    std::int64_t position = 0;
    QString hash;

    bool isEmpty() const { return position == 0; }
    // "17 3f2a...": the form reports and --verify-history give it in.
    QString text() const;
    static std::optional<ChainHead> fromText(const QString& text);
    bool operator==(const ChainHead& other) const {
        return position == other.position && hash == other.hash;
    }
};

// The start of a ".rpt" file's sixth line when it carries the head. Readers
// skip that line, existing installations' too, so it is free for it.
inline constexpr const char* REPORT_CHAIN_HEAD = "History head:;";

// The head a report's bytes carry; none when its sixth line holds none.
std::optional<ChainHead> chainHeadInReport(const QByteArray& bytes);
