/*
 * Puts the gate in front of the transport: each public send or ask shows its bytes to the gate,
 * then calls the matching protected virtual, which does the sending. The gate hears of a line
 * before it goes, so it must forget when the transport then throws.
 */
#include "link.h"

#include "sourcegate.h"

// A refusal raised by pass() leaves before the try, so forget() runs only for a line the gate had
// let through.
template <class F> void Link::throughGate(const QByteArray& bytes, F hand) {
    if (!gate_) {
        hand();
        return;
    }
    gate_->pass(bytes);
    try {
        hand();
    } catch (...) {
        // What the line would have done to the source's sequence may not
        // have happened.
        gate_->forget();
        throw;
    }
}

void Link::send(const QByteArray& command) {
    throughGate(command, [&] { sendLine(command); });
}

void Link::sendFirst(const QByteArray& command) {
    throughGate(command, [&] { sendLineFirst(command); });
}

void Link::sendFirstOnOpen(const QByteArray& command) {
    throughGate(command, [&] { sendLineFirstOnOpen(command); });
}

void Link::ask(const QByteArray& query, QObject* context, AnswerHandler done, int timeoutMs) {
    throughGate(query, [&] { askLine(query, context, std::move(done), timeoutMs); });
}

void Link::askWhenFree(const QByteArray& query, QObject* context, AnswerHandler done, int timeoutMs,
                       std::int64_t deadlineMs) {
    throughGate(query,
                [&] { askLineWhenFree(query, context, std::move(done), timeoutMs, deadlineMs); });
}
