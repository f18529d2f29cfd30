#include "reportprint.h"

#include "testreport.h"

#include "qtprint.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList ReportWithRows(int Rows) {
    TCellTable Results(RESULT_COL_COUNT, 1 + Rows);
    WriteResultTitles(Results);
    for (int Row = 1; Row <= Rows; ++Row) {
        Results.SetCells(0, Row, QString::number(Row).rightJustified(2));
        Results.SetCells(1, Row, QStringLiteral("Step %1").arg(Row));
    }
    return ReportPrintLines(TReportHeader{"Ann", "Unit", "1", "24.05.2024"}, Results);
}

TEST(ReportPrintLayout, LinesGoOnOnANewPageInsteadOfBeingLost) {
    const QStringList Lines = ReportWithRows(40);
    // Line height 20, title height 80: 100 pixels per line on a 1000 pixel page.
    const QList<TPrintedLine> Layout = LayoutReportLines(Lines, 20, 80, 1000);
    ASSERT_EQ(Layout.size(), Lines.size());
    EXPECT_EQ(Layout[0].Y, 80);
    EXPECT_EQ(Layout[0].PointSize, 14);
    EXPECT_EQ(Layout[1].Y, 180);
    EXPECT_EQ(Layout[1].PointSize, 10);
    for (qsizetype Index = 0; Index < Layout.size(); ++Index) {
        EXPECT_EQ(Layout[Index].Text, Lines[Index]);
        EXPECT_LE(Layout[Index].Y + 80, 1000) << Index;
        if (Index > 0 && Layout[Index].Page != Layout[Index - 1].Page) {
            EXPECT_EQ(Layout[Index].Page, Layout[Index - 1].Page + 1);
            EXPECT_EQ(Layout[Index].Y, 80) << "a new page starts at the top margin";
        }
    }
    EXPECT_EQ(Layout.last().Page, 4) << "44 lines, 9 on each page";
}

TEST(ReportPrintLayout, PdfPrintoutHasEveryPage) {
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("report.pdf");
    QList<TPrintedLine> Layout;
    {
        QPdfWriter Pdf(Name);
        Pdf.setResolution(300);
        Layout = PrintReportLines(Pdf, ReportWithRows(120), 16, true);
    }
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    const int Pages = Layout.last().Page + 1;
    EXPECT_GT(Pages, 1);
    EXPECT_EQ(Bytes.count("/Type /Page\n") + Bytes.count("/Type /Page\r") +
                  Bytes.count("/Type /Page "),
              Pages);
}

TEST(ReportPrintLayout, FixedPitchFontAndLineHeight) {
    const QFont Font = ReportPrintFont(true);
    EXPECT_TRUE(Font.bold());
    EXPECT_TRUE(Font.fixedPitch());
    EXPECT_GT(ReportLineHeight(QFont()), 0);
}

} // namespace
