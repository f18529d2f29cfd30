#include "seqfile.h"

#include "blockedit.h"
#include "cp1252.h"
#include "textfile.h"

#include <QFile>

namespace {

const QStringList SEQ_TITLES = {"Nr.", "Time", "Command", "Value 1", "Frequenz", "Value 2"};
// Columns 1 to 5 of a step row that has not been edited.
const QStringList SEQ_DEFAULT_STEP = {"00.00.00.000", "END", "0", "50", "0"};

const QByteArray LINE_END = "\r\n";

} // namespace

const QStringList& SequencePickList() {
    static const QStringList List = {
        "END",    "UAC",    "UDC",   "FREQ",  "RUAC",  "RUDC",   "RFREQ",  "",
        "UAC1",   "UAC2",   "UAC3",  "RUAC1", "RUAC2", "RUAC3",  "UDC1",   "UDC2",
        "UDC3",   "RUDC1",  "RUDC2", "RUDC3", "FREQ1", "FREQ2",  "FREQ3",  "RFREQ1",
        "RFREQ2", "RFREQ3", "PHAS1", "PHAS2", "PHAS3", "RPHAS1", "RPHAS2", "RPHAS3"};
    return List;
}

const QStringList& SequenceDefaultStep() {
    return SEQ_DEFAULT_STEP;
}

const TBlockEditRules& SequenceBlockRules() {
    static const TBlockEditRules Rules = {SEQ_DEFAULT_STEP, SEQ_COL_COUNT - 1, false, true, false};
    return Rules;
}

void FillSequenceDefaults(TRowTable& Table) {
    for (std::int32_t Col = 0; Col < SEQ_TITLES.size(); ++Col)
        Table.SetCells(Col, 0, SEQ_TITLES[Col]);
    for (std::int32_t Row = 1; Row < Table.RowCount(); ++Row) {
        Table.SetCells(0, Row, RowNumberText(Row));
        for (std::int32_t Col = 1; Col <= SEQ_DEFAULT_STEP.size(); ++Col)
            Table.SetCells(Col, Row, SEQ_DEFAULT_STEP[Col - 1]);
    }
}

QStringList SplitSequenceLine(const QString& Line) {
    return SplitFields(Line, SEQ_COL_COUNT);
}

QString CsvField(const QString& Cell) {
    bool NeedsQuotes = false;
    for (const QChar C : Cell)
        if (C.unicode() <= 32 || C == QLatin1Char('"') || C == QLatin1Char(','))
            NeedsQuotes = true;
    if (!NeedsQuotes)
        return Cell;
    QString Quoted = Cell;
    Quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + Quoted + QLatin1Char('"');
}

QByteArray SequenceFileBytes(const TRowTable& Table) {
    QByteArray Bytes;
    for (std::int32_t Row = 1; Row < Table.RowCount(); ++Row) {
        QStringList Cells;
        for (std::int32_t Col = 0; Col < SEQ_COL_COUNT; ++Col)
            Cells.append(Table.Cells(Col, Row));
        Bytes += ToCp1252(Cells.join(QLatin1Char(';'))) + LINE_END;
    }
    return Bytes;
}

QByteArray SequenceCsvBytes(const TRowTable& Table) {
    QByteArray Bytes;
    for (std::int32_t Row = 0; Row < Table.RowCount(); ++Row) {
        QStringList Cells;
        for (std::int32_t Col = 0; Col < Table.ColCount(); ++Col)
            Cells.append(CsvField(Table.Cells(Col, Row)));
        Bytes += ToCp1252(Cells.join(QLatin1Char(','))) + LINE_END;
    }
    return Bytes;
}

void ReadSequenceFile(const QString& FileName, TRowTable& Table,
                      const std::function<void(const QString& Message)>& ReportError) {
    QFile File(FileName);
    OpenForReading(File);
    for (std::int32_t Row = 1; Row < Table.RowCount() && !File.atEnd(); ++Row) {
        QByteArray Line = File.readLine();
        CheckReadError(File);
        if (Line.endsWith('\n'))
            Line.chop(1);
        if (Line.endsWith('\r'))
            Line.chop(1);
        const QStringList Fields = SplitSequenceLine(FromCp1252(Line));
        if (!TimeCellOk(Fields[1]))
            ReportError(QStringLiteral("Read Error Time !"));
        for (std::int32_t Col = 0; Col < SEQ_COL_COUNT; ++Col)
            Table.SetCells(Col, Row, Fields[Col]);
    }
}

void WriteSequenceFile(const QString& FileName, const TRowTable& Table) {
    WriteFileAtomically(FileName, SequenceFileBytes(Table));
}

void ExportSequenceCsv(const QString& FileName, const TRowTable& Table) {
    WriteFileAtomically(FileName, SequenceCsvBytes(Table));
}
