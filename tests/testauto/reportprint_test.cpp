/*
 * Checks how report lines are spread over printed pages, first as a computed layout with round
 * numbers and then as a real PDF. reportWithRows supplies the text lines for both, and the layout
 * gives each line its page, counted from 0, and its Y position.
 */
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

// The printout has four lines before the data, so 40 rows give 44 lines.
QStringList reportWithRows(int rows) {
    CellTable results(RESULT_COL_COUNT, 1 + rows);
    writeResultTitles(results);
    for (int row = 1; row <= rows; ++row) {
        results.setCells(0, row, QString::number(row).rightJustified(2));
        results.setCells(1, row, QStringLiteral("Step %1").arg(row));
    }
    return reportPrintLines(ReportHeader{"Ann", "Unit", "1", "24.05.2024"}, results);
}

TEST(ReportPrintLayout, LinesGoOnOnANewPageInsteadOfBeingLost) {
    const QStringList lines = reportWithRows(40);
    // Line height 20, title height 80: 100 pixels per line on a 1000 pixel page.
    const QList<PrintedLine> layout = layoutReportLines(lines, 20, 80, 1000);
    ASSERT_EQ(layout.size(), lines.size());
    EXPECT_EQ(layout[0].Y, 80);
    EXPECT_EQ(layout[0].pointSize, 14);
    EXPECT_EQ(layout[1].Y, 180);
    EXPECT_EQ(layout[1].pointSize, 10);
    for (qsizetype index = 0; index < layout.size(); ++index) {
        EXPECT_EQ(layout[index].text, lines[index]);
        // Lines stand at 80, 180 and so on up to 880. One at 980 would need 1060 pixels, so nine
        // fit and the tenth goes to the next page.
        EXPECT_LE(layout[index].Y + 80, 1000) << index;
        if (index > 0 && layout[index].page != layout[index - 1].page) {
            EXPECT_EQ(layout[index].page, layout[index - 1].page + 1);
            EXPECT_EQ(layout[index].Y, 80) << "a new page starts at the top margin";
        }
    }
    // Pages 0 to 3 take 36 lines, and the last eight are on page 4.
    EXPECT_EQ(layout.last().page, 4) << "44 lines, 9 on each page";
}

TEST(ReportPrintLayout, PdfPrintoutHasEveryPage) {
    QTemporaryDir dir;
    const QString name = dir.filePath("report.pdf");
    QList<PrintedLine> layout;
    {
        // The block ends the writer's life, which completes the PDF before it is read below.
        QPdfWriter pdf(name);
        pdf.setResolution(300);
        layout = printReportLines(pdf, reportWithRows(120), 16, true);
    }
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int pages = layout.last().page + 1;
    EXPECT_GT(pages, 1);
    // The character after "Page" is part of each search, so the "/Type /Pages" node of the page
    // tree is not counted.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              pages);
}

TEST(ReportPrintLayout, FixedPitchFontAndLineHeight) {
    const QFont font = reportPrintFont(true);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_GT(reportLineHeight(QFont()), 0);
}

} // namespace
