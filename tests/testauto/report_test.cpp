#include "testreport.h"

#include "textfile.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const TReportHeader HEADER{"Ann", "TEZ Power Source", "0000000001", "24.05.2024"};

TCellTable ResultsWith(const QList<QStringList>& Rows) {
    TCellTable Results(RESULT_COL_COUNT, 1);
    WriteResultTitles(Results);
    Results.SetRowCount(1 + static_cast<std::int32_t>(Rows.size()));
    for (qsizetype Row = 0; Row < Rows.size(); ++Row)
        for (std::int32_t Col = 0; Col < RESULT_COL_COUNT; ++Col)
            Results.SetCells(Col, static_cast<std::int32_t>(Row + 1), Rows[Row][Col]);
    return Results;
}

const QStringList ROW_3{" 3", "Output", "220.000", "230.100", "240.000", ""};
const QStringList ROW_4{" 4", "Output voltage", "0.000", "12.500", "10.000", "Error!"};

QByteArray ReadAll(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

TEST(ReportFile, BytesAndRoundTrip) {
    const TCellTable Results = ResultsWith({ROW_3, ROW_4});
    EXPECT_EQ(ReportFileBytes(HEADER, Results),
              "Test-Report:\r\nReporter:;Ann\r\nUnit:;TEZ Power Source\r\nSerial #:;0000000001\r\n"
              "Date:;24.05.2024\r\n\r\nStep;Comment;Lower Limit;Test Result;Upper Limit;Mark\r\n"
              " 3;Output;220.000;230.100;240.000;\r\n"
              " 4;Output voltage;0.000;12.500;10.000;Error!\r\n");

    QTemporaryDir Dir;
    const QString Name = Dir.filePath("r.rpt");
    WriteReportFile(Name, HEADER, Results);
    TCellTable Loaded = ResultsWith({ROW_4, ROW_4, ROW_4, ROW_4});
    const TReportHeader Header = ReadReportFile(Name, Loaded);
    EXPECT_EQ(Header.Reporter, HEADER.Reporter);
    EXPECT_EQ(Header.Unit, HEADER.Unit);
    EXPECT_EQ(Header.Serial, HEADER.Serial);
    EXPECT_EQ(Header.Date, HEADER.Date);
    ASSERT_EQ(Loaded.RowCount(), 3);
    EXPECT_EQ(Loaded.Row(1), ROW_3);
    EXPECT_EQ(Loaded.Row(2), ROW_4);
}

TEST(ReportFile, TitlesOnlyAndShiftedCells) {
    const QByteArray Bytes = ReportFileBytes(HEADER, ResultsWith({}));
    EXPECT_EQ(Bytes.count("\r\n"), 7);
    TCellTable Loaded = ResultsWith({ROW_3});
    LoadReportRows(ParseReportFile(Bytes), Loaded);
    EXPECT_EQ(Loaded.RowCount(), 1);

    // A ";" in a comment shifts that row's cells; the rest is the last cell.
    const TReportContent Content =
        ParseReportFile(Bytes + " 5;a;b;1.000;2.000;3.000;Error!\r\n 6;short\r\nno separator line");
    ASSERT_EQ(Content.Rows.size(), 3);
    EXPECT_EQ(Content.Rows[0], QStringList({" 5", "a", "b", "1.000", "2.000", "3.000;Error!"}));
    EXPECT_EQ(Content.Rows[1], QStringList({" 6", "short", "", "", "", ""}));
    EXPECT_EQ(Content.Rows[2][0], "no separator line");
}

TEST(ReportFile, RawAnswerWithLineEndStaysOnOneLine) {
    const TCellTable Results = ResultsWith({{" 1", "raw", "0.000", "230.1V\r\n", "0.000", ""}});
    const QByteArray Bytes = ReportFileBytes(HEADER, Results);
    EXPECT_TRUE(Bytes.endsWith(" 1;raw;0.000;230.1V;0.000;\r\n"));
    EXPECT_TRUE(ReportCsvBytes(Results).contains("\"230.1V\r\n\""));
}

TEST(ReportExport, TextExportBytes) {
    EXPECT_EQ(ReportTextBytes(HEADER, ResultsWith({ROW_3})),
              "\"Test-Report:\"\r\n\"Reporter:\";\"Ann\"\r\n\"Unit:\";\"TEZ Power Source\"\r\n"
              "\"Serial #:\";\"0000000001\"\r\n\"Date:\";\"24.05.2024\"\r\n\r\n"
              "\"Step\";\"Comment\";\"Lower Limit\";\"Test Result\";\"Upper Limit\";\"Mark\"\r\n"
              " 3;\"Output\";220.000;230.100;240.000;\"\"\r\n");
}

TEST(ReportExport, CsvExportBytes) {
    EXPECT_EQ(ReportCsvBytes(ResultsWith({ROW_3, ROW_4, {"10", "say \"hi\", ok", "", "", "", ""}})),
              "Step,Comment,\"Lower Limit\",\"Test Result\",\"Upper Limit\",Mark\r\n"
              "\" 3\",Output,220.000,230.100,240.000,\r\n"
              "\" 4\",\"Output voltage\",0.000,12.500,10.000,Error!\r\n"
              "10,\"say \"\"hi\"\", ok\",,,,\r\n");
}

TEST(ReportExport, WritesWindows1252Atomically) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("r.txt");
    WriteReportText(Name, TReportHeader{"Zoë", "U", "S", "D"}, ResultsWith({}));
    EXPECT_TRUE(ReadAll(Name).contains("\"Zo\xEB\""));
    WriteReportCsv(Dir.filePath("r.csv"), ResultsWith({ROW_3}));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
    EXPECT_THROW(WriteReportCsv("/nonexistent/dir/r.csv", ResultsWith({})), EFileError);
}

TEST(ReportNames, ProposedAndAutomaticNames) {
    EXPECT_EQ(ReportBaseName("TEZ Power Source", "0000000001"), "TEZ Power Source-0000000001");
    const struct {
        const char* Unit;
        const char* Serial;
        const char* Name;
    } Cases[] = {
        {"TEZ Power Source", "0000000001", "/r/TEZ Power Source-0000000001.rpt"},
        {"../../etc/passwd", "1", "/r/etcpasswd-1.rpt"},
        {"a\\..\\b", "..", "/r/ab-.rpt"},
        {"....", "/x", "/r/-x.rpt"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(AutoSaveReportName("/r/", Case.Unit, Case.Serial), Case.Name) << Case.Unit;
}

TEST(ReportNames, ReportFolderFallsBackToThePerUserFolder) {
    QTemporaryDir Program;
    EXPECT_EQ(ReportFolder(Program.path()), Program.path() + "/");

    QTemporaryDir Data;
    const QByteArray Saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", Data.path().toLocal8Bit());
    const QString Folder = ReportFolder(Program.filePath("missing"));
    EXPECT_EQ(Folder, Data.path() + "/tez-control/reports/");
    EXPECT_TRUE(QDir(Folder).exists());
    EXPECT_EQ(ReportFolder(QString()), Folder);
    if (Saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", Saved);
}

TEST(ReportPrint, LinesOfThePrintout) {
    const QStringList Lines = ReportPrintLines(HEADER, ResultsWith({ROW_3, ROW_4}));
    ASSERT_EQ(Lines.size(), 6);
    EXPECT_EQ(Lines[0], "Test-Report");
    EXPECT_EQ(Lines[1], "Reporter:           Unit:               Serial #:           Date:");
    EXPECT_EQ(Lines[2], "Ann                 TEZ Power Source    0000000001          24.05.2024");
    EXPECT_EQ(Lines[3], "Step Comment                   Lower Limit Test Result Upper Limit "
                        "Mark        ");
    // Step right in 5, comment left in 25, numbers right in 12, mark after a blank left in 12.
    EXPECT_EQ(Lines[4], "   3 " + QString("Output").leftJustified(25) + "     220.000" +
                            "     230.100" + "     240.000" + QString(12, ' '));
    EXPECT_EQ(Lines[5], "   4 " + QString("Output voltage").leftJustified(25) + "       0.000" +
                            "      12.500" + "      10.000" + " Error!     ");
}

} // namespace
