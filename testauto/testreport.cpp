#include "testreport.h"

#include "cp1252.h"
#include "numbertext.h"
#include "seqfile.h"
#include "testfile.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QByteArray LINE_END = "\r\n";
const QLatin1Char SEP(';');

QString OneLine(QString Cell) {
    Cell.remove(QLatin1Char('\r'));
    Cell.remove(QLatin1Char('\n'));
    return Cell;
}

QString Quoted(const QString& Text) {
    return QLatin1Char('"') + Text + QLatin1Char('"');
}

QString Cell(const TRowTable& Results, std::int32_t Col, std::int32_t Row) {
    return OneLine(Results.Cells(Col, Row));
}

void AddLine(QByteArray& Bytes, const QString& Line) {
    Bytes += ToCp1252(Line) + LINE_END;
}

} // namespace

const QStringList& ResultTableTitles() {
    static const QStringList Titles{QStringLiteral("Step"),        QStringLiteral("Comment"),
                                    QStringLiteral("Lower Limit"), QStringLiteral("Test Result"),
                                    QStringLiteral("Upper Limit"), QStringLiteral("Mark")};
    return Titles;
}

void WriteResultTitles(TRowTable& Results) {
    for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
        Results.SetCells(Col, 0, ResultTableTitles()[Col]);
}

QByteArray ReportFileBytes(const TReportHeader& Header, const TRowTable& Results) {
    QByteArray Bytes;
    AddLine(Bytes, QStringLiteral("Test-Report:"));
    AddLine(Bytes, QStringLiteral("Reporter:;") + Header.Reporter);
    AddLine(Bytes, QStringLiteral("Unit:;") + Header.Unit);
    AddLine(Bytes, QStringLiteral("Serial #:;") + Header.Serial);
    AddLine(Bytes, QStringLiteral("Date:;") + Header.Date);
    AddLine(Bytes, QString());
    for (std::int32_t Row = 0; Row < Results.RowCount(); ++Row) {
        QStringList Cells;
        for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
            Cells.append(Cell(Results, Col, Row));
        AddLine(Bytes, Cells.join(SEP));
    }
    return Bytes;
}

QByteArray ReportTextBytes(const TReportHeader& Header, const TRowTable& Results) {
    QByteArray Bytes;
    AddLine(Bytes, Quoted(QStringLiteral("Test-Report:")));
    AddLine(Bytes, Quoted(QStringLiteral("Reporter:")) + SEP + Quoted(Header.Reporter));
    AddLine(Bytes, Quoted(QStringLiteral("Unit:")) + SEP + Quoted(Header.Unit));
    AddLine(Bytes, Quoted(QStringLiteral("Serial #:")) + SEP + Quoted(Header.Serial));
    AddLine(Bytes, Quoted(QStringLiteral("Date:")) + SEP + Quoted(Header.Date));
    AddLine(Bytes, QString());
    QStringList Titles;
    for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
        Titles.append(Quoted(Cell(Results, Col, 0)));
    AddLine(Bytes, Titles.join(SEP));
    for (std::int32_t Row = 1; Row < Results.RowCount(); ++Row) {
        const QStringList Cells{Cell(Results, 0, Row), Quoted(Cell(Results, 1, Row)),
                                Cell(Results, 2, Row), Cell(Results, 3, Row),
                                Cell(Results, 4, Row), Quoted(Cell(Results, 5, Row))};
        AddLine(Bytes, Cells.join(SEP));
    }
    return Bytes;
}

QByteArray ReportCsvBytes(const TRowTable& Results) {
    QByteArray Bytes;
    for (std::int32_t Row = 0; Row < Results.RowCount(); ++Row) {
        QStringList Cells;
        for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
            Cells.append(CsvField(Results.Cells(Col, Row)));
        AddLine(Bytes, Cells.join(QLatin1Char(',')));
    }
    return Bytes;
}

QStringList SplitReportLine(const QString& Line) {
    return SplitFields(Line, RESULT_COL_COUNT);
}

TReportContent ParseReportFile(const QByteArray& Bytes) {
    const QStringList Lines = SplitFileLines(Bytes);
    TReportContent Content;
    Content.Header.Reporter = HeaderLineValue(Lines.value(1));
    Content.Header.Unit = HeaderLineValue(Lines.value(2));
    Content.Header.Serial = HeaderLineValue(Lines.value(3));
    Content.Header.Date = HeaderLineValue(Lines.value(4));
    for (qsizetype Index = 7; Index < Lines.size(); ++Index)
        Content.Rows.append(SplitReportLine(Lines[Index]));
    return Content;
}

void LoadReportRows(const TReportContent& Content, TRowTable& Results) {
    Results.SetRowCount(1);
    Results.SetRowCount(1 + static_cast<std::int32_t>(Content.Rows.size()));
    std::int32_t Row = 1;
    for (const QStringList& Cells : Content.Rows) {
        for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
            Results.SetCells(Col, Row, Cells[Col]);
        ++Row;
    }
}

void WriteReportFile(const QString& FileName, const TReportHeader& Header,
                     const TRowTable& Results) {
    WriteFileAtomically(FileName, ReportFileBytes(Header, Results));
}

void WriteReportText(const QString& FileName, const TReportHeader& Header,
                     const TRowTable& Results) {
    WriteFileAtomically(FileName, ReportTextBytes(Header, Results));
}

void WriteReportCsv(const QString& FileName, const TRowTable& Results) {
    WriteFileAtomically(FileName, ReportCsvBytes(Results));
}

TReportHeader ReadReportFile(const QString& FileName, TRowTable& Results) {
    const QByteArray Bytes = ReadFileBytes(FileName);
    const TReportContent Content = ParseReportFile(Bytes);
    LoadReportRows(Content, Results);
    return Content.Header;
}

QString ReportBaseName(const QString& Unit, const QString& Serial) {
    return Unit + QLatin1Char('-') + Serial;
}

QString AutoSaveReportName(const QString& Folder, const QString& Unit, const QString& Serial) {
    QString Name = ReportBaseName(Unit, Serial);
    Name.remove(QLatin1Char('/'));
    Name.remove(QLatin1Char('\\'));
    Name.remove(QChar(0));
    while (Name.contains(QLatin1String("..")))
        Name.replace(QLatin1String(".."), QString());
    return Folder + Name + QStringLiteral(".rpt");
}

QString ReportFolder(const QString& ProgramFolder) {
    const QFileInfo Info(ProgramFolder.isEmpty() ? QStringLiteral(".") : ProgramFolder);
    if (!ProgramFolder.isEmpty() && Info.isDir() && Info.isWritable())
        return ProgramFolder.endsWith(QLatin1Char('/')) ? ProgramFolder
                                                        : ProgramFolder + QLatin1Char('/');
    QString Data = qEnvironmentVariable("XDG_DATA_HOME");
    if (Data.isEmpty())
        Data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString Folder = Data + QStringLiteral("/tez-control/reports/");
    QDir().mkpath(Folder);
    return Folder;
}

QStringList ReportPrintLines(const TReportHeader& Header, const TRowTable& Results) {
    QStringList Lines;
    Lines.append(QStringLiteral("Test-Report"));
    Lines.append(
        QStringLiteral("Reporter:           Unit:               Serial #:           Date:"));
    Lines.append(STRING_FILL(Header.Reporter, 20, false) + STRING_FILL(Header.Unit, 20, false) +
                 STRING_FILL(Header.Serial, 20, false) + Header.Date);
    Lines.append(
        STRING_FILL(Cell(Results, 0, 0) + QLatin1Char(' '), 5, false) +
        STRING_FILL(Cell(Results, 1, 0), 25, false) + STRING_FILL(Cell(Results, 2, 0), 12, true) +
        STRING_FILL(Cell(Results, 3, 0), 12, true) + STRING_FILL(Cell(Results, 4, 0), 12, true) +
        QLatin1Char(' ') + STRING_FILL(Cell(Results, 5, 0), 12, false));
    for (std::int32_t Row = 1; Row < Results.RowCount(); ++Row)
        Lines.append(STRING_FILL(Cell(Results, 0, Row) + QLatin1Char(' '), 5, true) +
                     STRING_FILL(Cell(Results, 1, Row), 25, false) +
                     STRING_FILL(Cell(Results, 2, Row), 12, true) +
                     STRING_FILL(Cell(Results, 3, Row), 12, true) +
                     STRING_FILL(Cell(Results, 4, Row), 12, true) +
                     STRING_FILL(QLatin1Char(' ') + Cell(Results, 5, Row), 12, false));
    return Lines;
}
