#include "testfile.h"

#include "cp1252.h"
#include "textfile.h"

#include <QFile>

namespace {

const QByteArray LINE_END = "\r\n";
const QString TIME_ERROR = QStringLiteral("Read Error Time !");

} // namespace

const QStringList& TestTableTitles() {
    static const QStringList Titles{QStringLiteral("Nr."),         QStringLiteral("Time"),
                                    QStringLiteral("Command"),     QStringLiteral("Value 1"),
                                    QStringLiteral("Value 2"),     QStringLiteral("Value 3"),
                                    QStringLiteral("Lower Limit"), QStringLiteral("Upper Limit"),
                                    QStringLiteral("Comment"),     QStringLiteral("Show")};
    return Titles;
}

const QStringList& TestDefaultStep() {
    static const QStringList Step{QStringLiteral("00.00.00.000"),
                                  QStringLiteral("END"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QStringLiteral("0"),
                                  QString(),
                                  QString(),
                                  QString(),
                                  QStringLiteral("1")};
    return Step;
}

void FillTestDefaults(TRowTable& Table) {
    for (std::int32_t Col = 0; Col < TEST_COL_COUNT; ++Col)
        Table.SetCells(Col, 0, TestTableTitles()[Col]);
    for (std::int32_t Row = 1; Row < Table.RowCount(); ++Row) {
        Table.SetCells(COL_NR, Row, RowNumberText(Row));
        for (std::int32_t Col = 1; Col < TEST_COL_COUNT; ++Col)
            Table.SetCells(Col, Row, TestDefaultStep()[Col - 1]);
    }
}

const TBlockEditRules& TestBlockRules() {
    static const TBlockEditRules Rules = [] {
        TBlockEditRules R;
        // The appended row's "Show" cell stays empty.
        R.AppendedRow = TestDefaultStep().mid(0, 8);
        R.LastCopiedCol = COL_COMMENT;
        R.AbsoluteLength = true;
        R.ResetOnPress = false;
        R.WheelNeedsNrColumn = true;
        return R;
    }();
    return Rules;
}

QString CleanStepCell(const QString& Text) {
    QString Clean = Text;
    Clean.remove(QLatin1Char(';'));
    Clean.remove(QLatin1Char('\r'));
    Clean.remove(QLatin1Char('\n'));
    return Clean;
}

QStringList SplitFileLines(const QByteArray& Bytes) {
    QStringList Lines;
    qsizetype Start = 0;
    while (Start < Bytes.size()) {
        qsizetype End = Bytes.indexOf('\n', Start);
        const qsizetype Next = End < 0 ? Bytes.size() : End + 1;
        if (End < 0)
            End = Bytes.size();
        QByteArray Line = Bytes.mid(Start, End - Start);
        if (Line.endsWith('\r'))
            Line.chop(1);
        Lines.append(FromCp1252(Line));
        Start = Next;
    }
    return Lines;
}

QString HeaderLineValue(const QString& Line) {
    const qsizetype Sep = Line.indexOf(QLatin1Char(';'));
    return Sep < 0 ? QString() : Line.mid(Sep + 1);
}

QStringList SplitTestLine(const QString& Line) {
    return SplitFields(Line, TEST_COL_COUNT);
}

QByteArray ReadFileBytes(const QString& FileName) {
    QFile File(FileName);
    OpenForReading(File);
    const QByteArray Bytes = File.readAll();
    CheckReadError(File);
    return Bytes;
}

QByteArray TestFileBytes(const TTestHeader& Header, const TRowTable& Table) {
    QByteArray Bytes;
    const auto AddLine = [&Bytes](const QString& Line) { Bytes += ToCp1252(Line) + LINE_END; };
    AddLine(QStringLiteral("Test-File:"));
    AddLine(QStringLiteral("Reporter:;") + Header.Reporter);
    AddLine(QStringLiteral("Unit:;") + Header.Unit);
    AddLine(QStringLiteral("Serial #:;") + Header.Serial);
    AddLine(QString());
    for (std::int32_t Row = 1; Row < Table.RowCount(); ++Row) {
        QStringList Cells;
        for (std::int32_t Col = 0; Col < TEST_COL_COUNT; ++Col)
            Cells.append(Table.Cells(Col, Row));
        AddLine(Cells.join(QLatin1Char(';')));
        if (Table.Cells(COL_COMMAND, Row) == QLatin1String("END"))
            break;
    }
    return Bytes;
}

TTestFileContent ParseTestFile(const QByteArray& Bytes, std::int32_t MaxSteps) {
    const QStringList Lines = SplitFileLines(Bytes);
    TTestFileContent Content;
    Content.Header.Reporter = HeaderLineValue(Lines.value(1));
    Content.Header.Unit = HeaderLineValue(Lines.value(2));
    Content.Header.Serial = HeaderLineValue(Lines.value(3));
    for (qsizetype Index = 5; Index < Lines.size(); ++Index) {
        if (Content.Steps.size() < MaxSteps)
            Content.Steps.append(SplitTestLine(Lines[Index]));
        else
            ++Content.LeftOut;
    }
    return Content;
}

void LoadTestSteps(const TTestFileContent& Content, TRowTable& Table,
                   const std::function<void(const QString& Message)>& ReportError) {
    std::int32_t Row = 1;
    for (const QStringList& Cells : Content.Steps) {
        if (Row >= Table.RowCount())
            break;
        if (!TimeCellOk(Cells[COL_TIME]) && ReportError)
            ReportError(TIME_ERROR);
        for (std::int32_t Col = 0; Col < TEST_COL_COUNT; ++Col)
            Table.SetCells(Col, Row, Cells[Col]);
        ++Row;
    }
}

TTestFileContent ReadTestFile(const QString& FileName, TRowTable& Table,
                              const std::function<void(const QString& Message)>& ReportError) {
    const QByteArray Bytes = ReadFileBytes(FileName);
    const TTestFileContent Content = ParseTestFile(Bytes, Table.RowCount() - 1);
    LoadTestSteps(Content, Table, ReportError);
    return Content;
}

void WriteTestFile(const QString& FileName, const TTestHeader& Header, const TRowTable& Table) {
    WriteFileAtomically(FileName, TestFileBytes(Header, Table));
}
