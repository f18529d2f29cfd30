// The whole check of a station's history: its chain in the file, and with
// a shared server the chain against the head the server holds, so records
// removed from the end, a chain written again, or a file replaced by
// another are found. --verify-history prints it; --verify asks it before
// it vouches for a report.
#pragma once

#include "historyview.h"
#include "runhistory.h"

#include <QString>

#include <optional>

struct ChainAudit {
    ChainCheck chain;
    // There is no history file at all.
    bool fileMissing = false;
    // The chain was held against the server's head.
    bool serverChecked = false;
    // The station names a server but it could not be asked: why.
    QString serverProblem;
    // The server's head of this chain; none when it holds none yet.
    std::optional<ChainHead> anchor;
    // What the server shows against the file; empty when nothing.
    QString serverFault;

    bool intact() const { return !fileMissing && chain.intact && serverFault.isEmpty(); }
};

ChainAudit auditChain(HistoryView& view, const HistoryPlace& place);
