#include "testlanguage.h"

#include "numbertext.h"
#include "testglobals.h"

#include <algorithm>

namespace {

QList<TKeyword> BuildKeywords() {
    QList<TKeyword> Table{
        {QStringLiteral("GOTO"), TKeywordKind::Goto, false, 0, {}},
        {QStringLiteral("PAUSE"), TKeywordKind::Pause, false, 0, {}},
        {QStringLiteral("END"), TKeywordKind::End, true, 0, {}},
        {QStringLiteral("SEND"), TKeywordKind::End, true, 0, {}},
        {QStringLiteral("EXTTIME"), TKeywordKind::ExtTime, false, 0, {}},
        {QStringLiteral("UACTIME"), TKeywordKind::UacTime, false, 0, {}},
        {QStringLiteral("@SYSTIME"), TKeywordKind::SysTime, true, 0, {}},
        {QStringLiteral("@STARTTIME"), TKeywordKind::StartTime, true, 0, {}},
        {QStringLiteral("@READTIME"), TKeywordKind::ReadTime, true, 0, {}},
    };
    const struct {
        const char* Prefix;
        TKeywordKind Kind;
    } VarKeywords[] = {{"@MSGVAR", TKeywordKind::MsgVar},
                       {"@SETVAR", TKeywordKind::SetVar},
                       {"@ADDVAR", TKeywordKind::AddVar},
                       {"@SUBVAR", TKeywordKind::SubVar}};
    for (const auto& Family : VarKeywords)
        for (std::int32_t Var = 1; Var <= 10; ++Var)
            Table.append({QString::fromLatin1(Family.Prefix) +
                              QStringLiteral("%1").arg(Var, 2, 10, QLatin1Char('0')),
                          Family.Kind,
                          true,
                          Var,
                          {}});
    const struct {
        const char* Keyword;
        const char* Line;
    } Multimeter[] = {{"EXTMEAS?", "READ?\n"},
                      {"EXTVDC", ":SENS:FUNC 'VOLT:DC'\n"},
                      {"EXTVAC", ":SENS:FUNC 'VOLT:AC'\n"},
                      {"EXTMVDC?", "MEAS:VOLT:DC?\n"},
                      {"EXTMVAC?", "MEAS:VOLT:AC?\n"}};
    for (const auto& Entry : Multimeter)
        Table.append({QString::fromLatin1(Entry.Keyword), TKeywordKind::Multimeter, false, 0,
                      QByteArray(Entry.Line)});
    return Table;
}

} // namespace

const QList<TKeyword>& TestKeywords() {
    static const QList<TKeyword> Table = BuildKeywords();
    return Table;
}

const TKeyword* FindKeyword(const QString& Cell) {
    const QList<TKeyword>& Table = TestKeywords();
    const auto Found = std::find_if(Table.begin(), Table.end(),
                                    [&Cell](const TKeyword& Entry) { return Entry.Text == Cell; });
    return Found == Table.end() ? nullptr : &*Found;
}

bool IsComCell(const QString& Cell) {
    return Cell.startsWith(QLatin1String("@COM"));
}

bool IsGpibCell(const QString& Cell) {
    return Cell.startsWith(QLatin1String("@GPIB"));
}

std::int32_t InstrumentNumber(const QString& Cell) {
    const qsizetype At = IsGpibCell(Cell) ? 5 : 4;
    return std::clamp(TextToInt(Cell.mid(At, 2)), 1, 30);
}

QString InstrumentCommand(const QString& Cell) {
    return Cell.mid(IsGpibCell(Cell) ? 8 : 7);
}

QString SubstituteVariables(const QString& Cell) {
    const qsizetype At = Cell.indexOf(QLatin1Char('@'));
    if (At < 0)
        return Cell;
    const QString Tag = Cell.mid(At, 6);
    for (std::int32_t Var = 1; Var <= 10; ++Var)
        if (Tag == QStringLiteral("@VAR%1").arg(Var, 2, 10, QLatin1Char('0')))
            return Cell.left(At) + FormatFixed(UserVar(Var), 3, 1);
    return Cell;
}

bool IsQuery(const QString& CommandLine) {
    return CommandLine.endsWith(QLatin1Char('?'));
}
