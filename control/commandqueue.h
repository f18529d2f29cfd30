// The commands waiting to go to the source, in two kinds of line:
// - the panel's: sent by the polling in the end slot of a measurement
//   cycle, followed by a read-back; a newer entry for the same setting (the
//   same command up to its first ",") replaces one not yet sent;
// - everyone else's (sequence transfer, test steps, terminal, states,
//   remote clients): first in, first out, commands and queries in one line,
//   each told what became of it.
//
// Plain logic; the controller decides when the link takes the next one.
#pragma once

#include "link.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

// What became of a command.
struct CommandResult {
    enum class Outcome {
        Sent,    // handed to the link, which took it
        Refused, // not sent: Reason says why (a station limit, the gate, a test run)
        Lost,    // not sent: the link went away or could not carry it
    };
    Outcome outcome = Outcome::Sent;
    QString reason;

    bool sent() const { return outcome == Outcome::Sent; }
};

using CommandConfirm = std::function<void(const CommandResult& result)>;
using QueryDone = std::function<void(const LinkAnswer& answer)>;

// One line of a sender other than the panel.
struct QueuedLine {
    QByteArray line;
    // Who sent it, as the transcript names it ("terminal", "sequence",
    // "remote 2").
    QString sender;
    bool query = false;
    // 0: the link's default.
    int timeoutMs = 0;
    // A query goes before then or not at all (Link::askWhenFree); 0: none.
    std::int64_t deadlineMs = 0;
    // Nobody is told when the context is gone (a closed window).
    QPointer<QObject> context;
    bool hasContext = false;
    CommandConfirm confirm; // commands
    QueryDone done;         // queries

    // Whoever sent it still listens.
    bool listened() const { return !hasContext || context; }
};

class CommandQueue {
public:
    // The panel's command; replaces a pending one for the same setting.
    void setPanelCommand(const QByteArray& line);
    bool panelPending() const { return !panel_.empty(); }
    const std::vector<QByteArray>& panelCommands() const { return panel_; }
    // Every pending panel command, oldest first, and none after.
    std::vector<QByteArray> takePanelCommands();
    void dropPanelCommands() { panel_.clear(); }

    void push(QueuedLine line) { fifo_.push_back(std::move(line)); }
    bool empty() const { return fifo_.empty(); }
    std::size_t size() const { return fifo_.size(); }
    QueuedLine& front() { return fifo_.front(); }
    QueuedLine takeFront();
    // Every line still waiting ends with Result (commands) or as lost
    // (queries); the panel's are dropped.
    void endAll(const CommandResult& result);
    // The lines of Sender still waiting end with Result (commands) or as
    // lost (queries); the others keep their places.
    void endLinesOf(const QString& sender, const CommandResult& result);

    // The part of a command that names what it sets: up to and with its
    // first ",", the whole line when it has none.
    static QByteArray settingKey(const QByteArray& line);

private:
    std::vector<QByteArray> panel_;
    std::deque<QueuedLine> fifo_;
};

// Tells a line's sender what became of it, unless the sender is gone.
void confirmLine(QueuedLine& line, const CommandResult& result);
void answerLine(QueuedLine& line, const LinkAnswer& answer);
