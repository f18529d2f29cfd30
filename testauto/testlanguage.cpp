/*
 * Works out what a step's command cell asks for. The cell is compared whole with a keyword table,
 * or recognised by an "@COM" or "@GPIB" prefix and then split at fixed character positions.
 * Separate helpers put a variable's value in place of its tag and tell a query by its last
 * character. No run state is kept here: the variables' values come in as an argument.
 */
#include "testlanguage.h"

#include "numbertext.h"

#include <algorithm>

namespace {

QList<Keyword> buildKeywords() {
    QList<Keyword> table{
        {QStringLiteral("GOTO"), KeywordKind::Goto, false, 0, {}},
        {QStringLiteral("PAUSE"), KeywordKind::Pause, false, 0, {}},
        {QStringLiteral("END"), KeywordKind::End, true, 0, {}},
        {QStringLiteral("SEND"), KeywordKind::End, true, 0, {}},
        {QStringLiteral("EXTTIME"), KeywordKind::ExtTime, false, 0, {}},
        {QStringLiteral("UACTIME"), KeywordKind::UacTime, false, 0, {}},
        {QStringLiteral("@SYSTIME"), KeywordKind::SysTime, true, 0, {}},
        {QStringLiteral("@STARTTIME"), KeywordKind::StartTime, true, 0, {}},
        {QStringLiteral("@READTIME"), KeywordKind::ReadTime, true, 0, {}},
    };
    const struct {
        const char* prefix;
        KeywordKind kind;
    } varKeywords[] = {{"@MSGVAR", KeywordKind::MsgVar},
                       {"@SETVAR", KeywordKind::SetVar},
                       {"@ADDVAR", KeywordKind::AddVar},
                       {"@SUBVAR", KeywordKind::SubVar}};
    // Makes 40 entries with two-digit numbers, "@MSGVAR01" to "@SUBVAR10"; "@SETVAR1" is therefore
    // no keyword.
    for (const auto& family : varKeywords)
        for (std::int32_t var = 1; var <= 10; ++var)
            table.append({QString::fromLatin1(family.prefix) +
                              QStringLiteral("%1").arg(var, 2, 10, QLatin1Char('0')),
                          family.kind,
                          true,
                          var,
                          {}});
    const struct {
        const char* keyword;
        const char* line;
    } multimeter[] = {{"EXTMEAS?", "READ?\n"},
                      {"EXTVDC", ":SENS:FUNC 'VOLT:DC'\n"},
                      {"EXTVAC", ":SENS:FUNC 'VOLT:AC'\n"},
                      {"EXTMVDC?", "MEAS:VOLT:DC?\n"},
                      {"EXTMVAC?", "MEAS:VOLT:AC?\n"}};
    for (const auto& entry : multimeter)
        table.append({QString::fromLatin1(entry.keyword), KeywordKind::Multimeter, false, 0,
                      QByteArray(entry.line)});
    return table;
}

} // namespace

const QList<Keyword>& testKeywords() {
    // Built on the first call and not changed afterwards, so the pointers findKeyword() returns
    // stay valid.
    static const QList<Keyword> table = buildKeywords();
    return table;
}

// Case and spaces count: "goto" or "GOTO " gives null, which callers must expect.
const Keyword* findKeyword(const QString& cell) {
    const QList<Keyword>& table = testKeywords();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&cell](const Keyword& entry) { return entry.text == cell; });
    return found == table.end() ? nullptr : &*found;
}

bool isComCell(const QString& cell) {
    return cell.startsWith(QLatin1String("@COM"));
}

bool isGpibCell(const QString& cell) {
    return cell.startsWith(QLatin1String("@GPIB"));
}

std::int32_t instrumentNumber(const QString& cell) {
    const qsizetype at = isGpibCell(cell) ? 5 : 4;
    // "@GPIB07" gives 7 and "@COM12" gives 12; "@COM00" is raised to 1 and "@GPIB45" lowered to
    // 30.
    return std::clamp(textToInt(cell.mid(at, 2)), 1, 30);
}

QString instrumentCommand(const QString& cell) {
    // Skips the prefix, two digits and one separator, whatever character that is: "@COM03:*IDN?"
    // gives "*IDN?". A one-digit number would cost the command its first character.
    return cell.mid(isGpibCell(cell) ? 8 : 7);
}

QString substituteVariables(const QString& cell, const std::array<double, 10>& variables) {
    const qsizetype at = cell.indexOf(QLatin1Char('@'));
    if (at < 0)
        return cell;
    // Only the first "@" is looked at, and a tag is exactly six characters, such as "@VAR02". With
    // any other text there, the cell comes back unchanged.
    const QString tag = cell.mid(at, 6);
    for (std::int32_t var = 1; var <= 10; ++var)
        if (tag == QStringLiteral("@VAR%1").arg(var, 2, 10, QLatin1Char('0')))
            return cell.left(at) + formatFixed(variables[static_cast<std::size_t>(var - 1)], 3, 1);
    return cell;
}

bool isQuery(const QString& commandLine) {
    return commandLine.endsWith(QLatin1Char('?'));
}
