/*
 * Grants and frees the lock by client id; ids must not be 0, and changed() is emitted only when
 * the holder changes.
 */
#include "remotelock.h"

bool RemoteLock::take(int client, const QString& name) {
    if (heldByOther(client))
        return false;
    if (holder_ != client) {
        holder_ = client;
        holderName_ = name;
        emit changed();
    }
    return true;
}

bool RemoteLock::release(int client) {
    if (holder_ == 0 || holder_ != client)
        return false;
    holder_ = 0;
    holderName_.clear();
    emit changed();
    return true;
}
