/*
 * Turns a client's line into a RemoteRequest by looking its header up in a table of the program's
 * own commands. The line is cut at its first blank into header and parameter, the header is split
 * at its colons, and the first row that agrees in both the '?' and the keywords gives the command
 * and the way its parameter is checked. A header without a row is an error if it begins with the
 * TEZControl keyword; otherwise the line is classed for the source. The help texts are built from
 * the same table, so a new row is both parsed and listed.
 */
#include "remoterequest.h"

#include "scpierrorqueue.h"
#include "scpitext.h"

#include <QStringList>

#include <array>

namespace {

// The order counts: ownCommandHeaders() uses the value as an index into its hints, so OnOff (3)
// picks " ON|OFF". Name and Text are parsed alike and differ only in that hint.
enum class Parameter { None, Name, Text, OnOff };

struct OwnHeader {
    OwnCommand command;
    // Keywords in SCPI's notation: the short form in capitals.
    std::array<const char*, 3> keywords;
    // Part of the match: TEZControl:LOCK has one row with and one without the '?', each with its
    // own command.
    bool query;
    Parameter parameter;
};

// The program's own commands, as data: a new one is a row.
const OwnHeader OWN_HEADERS[] = {
    {OwnCommand::SystemError, {"SYSTem", "ERRor"}, true, Parameter::None},
    {OwnCommand::SystemError, {"SYSTem", "ERRor", "NEXT"}, true, Parameter::None},
    {OwnCommand::SystemErrorCount, {"SYSTem", "ERRor", "COUNt"}, true, Parameter::None},
    {OwnCommand::ClearStatus, {"*CLS"}, false, Parameter::None},
    {OwnCommand::OperationComplete, {"*OPC"}, true, Parameter::None},
    {OwnCommand::Value, {"TEZControl", "VALue"}, true, Parameter::Name},
    {OwnCommand::ValueCatalog, {"TEZControl", "VALue", "CATalog"}, true, Parameter::None},
    {OwnCommand::Age, {"TEZControl", "AGE"}, true, Parameter::Name},
    {OwnCommand::Link, {"TEZControl", "LINK"}, true, Parameter::None},
    {OwnCommand::Lock, {"TEZControl", "LOCK"}, false, Parameter::None},
    {OwnCommand::Unlock, {"TEZControl", "UNLock"}, false, Parameter::None},
    {OwnCommand::LockQuery, {"TEZControl", "LOCK"}, true, Parameter::None},
    {OwnCommand::TestRun, {"TEZControl", "TEST", "RUN"}, false, Parameter::Text},
    {OwnCommand::TestAbort, {"TEZControl", "TEST", "ABORt"}, false, Parameter::None},
    {OwnCommand::TestStatus, {"TEZControl", "TEST", "STATus"}, true, Parameter::None},
    {OwnCommand::RecordStart, {"TEZControl", "RECord", "STARt"}, false, Parameter::Text},
    {OwnCommand::RecordStop, {"TEZControl", "RECord", "STOP"}, false, Parameter::None},
    {OwnCommand::RecordStatus, {"TEZControl", "RECord", "STATus"}, true, Parameter::None},
    {OwnCommand::Poll, {"TEZControl", "POLL"}, false, Parameter::OnOff},
    {OwnCommand::PollQuery, {"TEZControl", "POLL"}, true, Parameter::None},
    {OwnCommand::ClientCount, {"TEZControl", "CLIents"}, true, Parameter::None},
};

// Keyword in SCPI's notation matches Word (upper case) in its short or long form.
bool keywordMatches(const char* keyword, const QByteArray& word) {
    const QByteArray full = QByteArray(keyword).toUpper();
    QByteArray shortForm;
    // The short form ends before the first lower-case letter: "SYSTem" gives "SYST". A keyword
    // without one, such as "LOCK" or "*CLS", has equal short and long forms. Anything in between,
    // such as "SYSTE", matches neither.
    for (const char* c = keyword; *c; ++c) {
        if (*c >= 'a' && *c <= 'z')
            break;
        shortForm += *c;
    }
    return word == full || word == shortForm;
}

bool headerMatches(const OwnHeader& header, const QList<QByteArray>& words) {
    // A row with fewer than three keywords has null pointers in the rest of the array, so the
    // count stops at the first null or at the array's end.
    std::size_t count = 0;
    while (count < header.keywords.size() && header.keywords[count])
        ++count;
    // The number of words must be equal, so a header never matches by its beginning alone; this is
    // why ERRor and ERRor:NEXT need a row each.
    if (static_cast<std::size_t>(words.size()) != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!keywordMatches(header.keywords[i], words[static_cast<qsizetype>(i)]))
            return false;
    return true;
}

RemoteRequest invalid(bool query, int code, const QString& why) {
    // Starts from a fresh request, so the result carries the query flag, code and text, while
    // line, command and parameter keep their defaults.
    RemoteRequest request;
    request.query = query;
    request.kind = RemoteRequest::Kind::Invalid;
    request.errorCode = code;
    request.error = why;
    return request;
}

} // namespace

bool isSourceQuery(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    return !trimmed.contains(',') && trimmed.endsWith('?');
}

RemoteRequest parseRemoteLine(const QByteArray& line) {
    RemoteRequest request;
    request.line = line;
    const QByteArray trimmed = line.trimmed();
    // A blank line keeps the default Kind::Empty, with the line as it was received.
    if (trimmed.isEmpty())
        return request;

    qsizetype blank = 0;
    while (blank < trimmed.size() && trimmed[blank] != ' ' && trimmed[blank] != '\t')
        ++blank;
    // Upper case is what keywordMatches() compares with. The error texts are cut from trimmed
    // instead, so they show the header as the client typed it.
    QByteArray header = trimmed.left(blank).toUpper();
    const QByteArray parameter = trimmed.mid(blank).trimmed();
    const bool query = header.endsWith('?');
    request.query = query;
    if (query)
        header.chop(1);
    // SCPI allows a colon before the first keyword. Left in, it would make split() return an empty
    // first word, and ":SYST:ERR?" would match no row.
    if (header.startsWith(':'))
        header.remove(0, 1);
    const QList<QByteArray> words = header.split(':');
    const bool ownSubsystem = keywordMatches("TEZControl", words.first());

    const OwnHeader* own = nullptr;
    for (const OwnHeader& candidate : OWN_HEADERS)
        if (candidate.query == query && headerMatches(candidate, words)) {
            own = &candidate;
            break;
        }
    if (!own) {
        if (ownSubsystem)
            return invalid(query, ScpiCode::UNDEFINED_HEADER,
                           QString::fromLatin1(trimmed.left(blank)));
        // The source's rule looks at the end of the whole line, not of the header, so the flag is
        // worked out again: "MEAS:VOLT? 1" has a query header but goes to the source as a command.
        request.query = isSourceQuery(line);
        request.kind =
            request.query ? RemoteRequest::Kind::SourceQuery : RemoteRequest::Kind::SourceCommand;
        return request;
    }

    request.kind = RemoteRequest::Kind::Own;
    request.command = own->command;
    const QString headerText = QString::fromLatin1(trimmed.left(blank));
    switch (own->parameter) {
    case Parameter::None:
        if (!parameter.isEmpty())
            return invalid(query, ScpiCode::PARAMETER_NOT_ALLOWED, headerText);
        break;
    case Parameter::Name:
    case Parameter::Text: {
        const std::optional<QString> text = scpiStringParameter(parameter);
        if (!text)
            return invalid(query, ScpiCode::INVALID_STRING, headerText);
        // Reached with no parameter at all and also with an empty pair of quotes; both count as
        // missing.
        if (text->isEmpty())
            return invalid(query, ScpiCode::MISSING_PARAMETER, headerText);
        request.parameter = *text;
        break;
    }
    case Parameter::OnOff: {
        const QByteArray word = parameter.toUpper();
        if (word.isEmpty())
            return invalid(query, ScpiCode::MISSING_PARAMETER, headerText);
        // 1 and 0 are stored as ON and OFF, so whoever handles the request has just two spellings
        // to compare.
        if (word == "ON" || word == "1")
            request.parameter = QStringLiteral("ON");
        else if (word == "OFF" || word == "0")
            request.parameter = QStringLiteral("OFF");
        else
            return invalid(query, ScpiCode::ILLEGAL_PARAMETER,
                           QStringLiteral("%1 takes ON or OFF").arg(headerText));
        break;
    }
    }
    return request;
}

QStringList ownCommandHeaders() {
    QStringList headers;
    for (const OwnHeader& header : OWN_HEADERS) {
        QStringList keywords;
        for (const char* keyword : header.keywords)
            if (keyword)
                keywords << QLatin1String(keyword);
        QString text = keywords.join(QLatin1Char(':'));
        if (header.query)
            text += QLatin1Char('?');
        // One entry for each Parameter value, in the order of the enum; a new value needs its hint
        // here, or the index runs past the array.
        const char* const hints[] = {"", " NAME", " \"FILE\"", " ON|OFF"};
        text += QLatin1String(hints[static_cast<int>(header.parameter)]);
        headers << text;
    }
    return headers;
}
