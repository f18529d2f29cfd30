#include "commandqueue.h"

#include <algorithm>

QByteArray CommandQueue::settingKey(const QByteArray& line) {
    const qsizetype comma = line.indexOf(',');
    return comma < 0 ? line : line.left(comma + 1);
}

void CommandQueue::setPanelCommand(const QByteArray& line) {
    const QByteArray key = settingKey(line);
    // The newer entry takes the older one's place: what the operator meant
    // last for that setting goes, and in the order the settings were first
    // touched.
    const auto same = std::find_if(panel_.begin(), panel_.end(), [&](const QByteArray& pending) {
        return settingKey(pending) == key;
    });
    if (same != panel_.end())
        *same = line;
    else
        panel_.push_back(line);
}

std::vector<QByteArray> CommandQueue::takePanelCommands() {
    std::vector<QByteArray> lines;
    lines.swap(panel_);
    return lines;
}

QueuedLine CommandQueue::takeFront() {
    QueuedLine line = std::move(fifo_.front());
    fifo_.pop_front();
    return line;
}

void CommandQueue::endAll(const CommandResult& result) {
    panel_.clear();
    // Taken out first: a sender told of its loss may queue anew.
    std::deque<QueuedLine> lines;
    lines.swap(fifo_);
    for (QueuedLine& line : lines) {
        if (line.query)
            answerLine(line, {LinkAnswer::Outcome::Lost, {}});
        else
            confirmLine(line, result);
    }
}

void CommandQueue::endLinesOf(const QString& sender, const CommandResult& result) {
    std::deque<QueuedLine> ended;
    for (auto it = fifo_.begin(); it != fifo_.end();) {
        if (it->sender == sender) {
            ended.push_back(std::move(*it));
            it = fifo_.erase(it);
        } else {
            ++it;
        }
    }
    // Told after the queue is whole again: a sender told may queue anew.
    for (QueuedLine& line : ended) {
        if (line.query)
            answerLine(line, {LinkAnswer::Outcome::Lost, {}});
        else
            confirmLine(line, result);
    }
}

void confirmLine(QueuedLine& line, const CommandResult& result) {
    if (line.listened() && line.confirm)
        line.confirm(result);
}

void answerLine(QueuedLine& line, const LinkAnswer& answer) {
    if (line.listened() && line.done)
        line.done(answer);
}
