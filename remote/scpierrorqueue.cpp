/*
 * Holds errors first in, first out up to a fixed number and turns them into answer lines. push()
 * joins the code's meaning and the detail, pop() takes the oldest entry, and scpiErrorAnswer()
 * formats it. An empty queue needs no special case in the caller, because pop() then returns a "No
 * error" entry that formats like the others.
 */
#include "scpierrorqueue.h"

#include "scpitext.h"

QString scpiErrorMeaning(int code) {
    switch (code) {
    case ScpiCode::NO_ERROR:
        return QStringLiteral("No error");
    case ScpiCode::COMMAND_ERROR:
        return QStringLiteral("Command error");
    case ScpiCode::PARAMETER_NOT_ALLOWED:
        return QStringLiteral("Parameter not allowed");
    case ScpiCode::INVALID_STRING:
        return QStringLiteral("Invalid string data");
    case ScpiCode::UNDEFINED_HEADER:
        return QStringLiteral("Undefined header");
    case ScpiCode::MISSING_PARAMETER:
        return QStringLiteral("Missing parameter");
    case ScpiCode::ILLEGAL_PARAMETER:
        return QStringLiteral("Illegal parameter value");
    case ScpiCode::EXECUTION_ERROR:
        return QStringLiteral("Execution error");
    case ScpiCode::COMMAND_PROTECTED:
        return QStringLiteral("Command protected");
    case ScpiCode::SETTINGS_CONFLICT:
        return QStringLiteral("Settings conflict");
    case ScpiCode::TOO_MUCH_DATA:
        return QStringLiteral("Too much data");
    case ScpiCode::HARDWARE_ERROR:
        return QStringLiteral("Hardware error");
    case ScpiCode::QUEUE_OVERFLOW:
        return QStringLiteral("Queue overflow");
    case ScpiCode::TIME_OUT:
        return QStringLiteral("Time out error");
    // A code without a case still gets a text, so an entry is never left without a meaning.
    default:
        return QStringLiteral("Error");
    }
}

void ScpiErrorQueue::push(int code, const QString& detail) {
    if (errors_.size() >= CAPACITY)
        return;
    QString text = scpiErrorMeaning(code);
    if (!detail.isEmpty())
        text += QLatin1Char(';') + detail;
    // The last free slot takes only the overflow entry: with 19 errors stored, the 20th is
    // replaced by -350, and the 21st is dropped above.
    if (errors_.size() == CAPACITY - 1)
        errors_.push_back({ScpiCode::QUEUE_OVERFLOW, scpiErrorMeaning(ScpiCode::QUEUE_OVERFLOW)});
    else
        errors_.push_back({code, text});
}

ScpiError ScpiErrorQueue::pop() {
    if (errors_.empty())
        return {ScpiCode::NO_ERROR, scpiErrorMeaning(ScpiCode::NO_ERROR)};
    // Copied before pop_front(), which destroys the element that front() refers to.
    ScpiError error = errors_.front();
    errors_.pop_front();
    return error;
}

QByteArray scpiErrorAnswer(const ScpiError& error) {
    return QByteArray::number(error.code) + ',' + scpiString(error.text);
}
