/*
 * Checks the local chain by itself, then against what the shared server holds of it. The server is
 * asked before the scan, because checkChain() needs the registered keys to judge signers. When it
 * cannot be asked, serverProblem says why and no comparison is made; intact() can still be true
 * then, so a caller has to look at serverChecked as well.
 */
#include "chainaudit.h"

#include "chaincheck.h"

#include <exception>

ChainAudit auditChain(HistoryView& view, const HistoryPlace& place) {
    ChainAudit audit;
    RunHistory& local = view.local();
    if (!local.exists()) {
        audit.fileMissing = true;
        return audit;
    }
    ChainTrust trust;
    trust.ownKey = ownPublicKey(place.keyFile);
    QList<QPair<QString, ChainHead>> otherChains;
    if (view.wantsServer()) {
        if (ServerHistory* server = view.server()) {
            try {
                trust.registered = server->registeredKeys();
                audit.anchor = server->anchor(local.chainId());
                if (!trust.ownKey.isEmpty())
                    otherChains = server->otherChains(trust.ownKey, local.chainId());
                // Set last, so an exception from one of the calls above leaves it false and the
                // comparison below is skipped.
                audit.serverChecked = true;
            } catch (const std::exception& e) {
                audit.serverProblem = QString::fromLocal8Bit(e.what());
            }
        } else {
            audit.serverProblem = view.serverProblem();
        }
    }
    audit.chain = checkChain(local, trust);
    // The head of a broken chain is only its last fitting record, so it cannot be compared with
    // the server's.
    if (!audit.chain.intact || !audit.serverChecked)
        return audit;
    if (audit.anchor) {
        const ChainHead& anchor = *audit.anchor;
        // With the anchor at 12 and the chain ending at 10, records are gone. With the anchor at 8
        // the chain may have grown since, but its record 8 must still have the anchor's hash.
        if (anchor.position > audit.chain.head.position)
            audit.serverFault = QStringLiteral("the shared server's head of this chain is at "
                                               "position %1, but the chain here ends at %2: "
                                               "records were removed from its end")
                                    .arg(anchor.position)
                                    .arg(audit.chain.head.position);
        else if (local.hashAt(anchor.position) != anchor.hash)
            audit.serverFault = QStringLiteral("the record at position %1 is not the one the "
                                               "shared server holds as this chain's head: the "
                                               "chain was written again")
                                    .arg(anchor.position);
    }
    if (audit.serverFault.isEmpty() && !otherChains.isEmpty())
        audit.serverFault = QStringLiteral("the shared server holds chain %1, signed with this "
                                           "station's key up to position %2, and this file is "
                                           "not it: the history was replaced")
                                .arg(otherChains.first().first)
                                .arg(otherChains.first().second.position);
    return audit;
}
