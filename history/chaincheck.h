// The check of a history's chain, in one ordered scan of the file.
//
// The scan reads the runs, their rows and the later reports in chain order
// (three statements, each walking an index in order) and checks on its
// thread what needs the order: no position missing, each record holding its
// predecessor's hash, no keyless record after a signed one, every signer a
// trusted key. Recomputing each hash and checking each signature needs no
// order, so threads of their own do that while the scan goes on; the first
// record that fails, by position, is the one named.
#pragma once

#include "runhistory.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Whose signatures count.
struct ChainTrust {
    // The station's own public key (32 bytes); empty when it has none.
    QByteArray ownKey;
    // Keys the shared server has registered, by station name.
    QHash<QString, QList<QByteArray>> registered;
};

// The public key of the key in KeyFile; empty when there is none to read.
QByteArray ownPublicKey(const QString& keyFile);

// Also a closed run outside the chain is a fault.
ChainCheck checkChain(RunHistory& history, const ChainTrust& trust);
