// The History window: runs by part of a serial number, their rows, the
// report shown in the program, and the line figures with the station as a
// column; every answer comes from a pooled thread.
#include "guard.h"
#include "historyfixture.h"
#include "historywindow.h"
#include "reportview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

class HistoryWindowTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        setTezErrorReporter([this](const QString& message) { messages << message; });
    }
    void TearDown() override { setTezErrorReporter({}); }

    QStringList column(QTableWidget* table, int col) {
        QStringList cells;
        for (int row = 0; row < table->rowCount(); ++row)
            cells << (table->item(row, col) ? table->item(row, col)->text() : QString());
        return cells;
    }

    QStringList messages;
};

TEST_F(HistoryWindowTest, FindsRunsByPartOfTheSerialAndShowsTheReportInTheProgram) {
    const QByteArray bytes = "Test-Report:\r\nReporter:;CI\r\nUnit:;TEZ-1500\r\nSerial #:;"
                             "0000000042\r\nDate:;15.12.26\r\n\r\nStep;Comment;Lower Limit;Test "
                             "Result;Upper Limit;Mark\r\n 1;Output voltage;225.000;230.100;"
                             "235.000;\r\n";
    const QString report = writeFile("TEZ-1500-0000000042.rpt", bytes);
    {
        RunHistory history(file);
        record(history, startOf("0000000042", "2026-12-14T09:00:00.000Z"),
               endOf("2026-12-14T09:01:00.000Z", "PASSED", report, bytes));
        record(history, startOf("7", "2026-12-15T09:00:00.000Z", "TEZ-6000"),
               endOf("2026-12-15T09:01:00.000Z", "FAILED"), {ROW2});
    }
    HistoryWindow window(file);
    window.waitForQueries();
    EXPECT_EQ(window.runTable->rowCount(), 2);
    window.serialEdit->setText("42");
    window.searchClicked();
    window.waitForQueries();
    ASSERT_EQ(window.runTable->rowCount(), 1);
    EXPECT_EQ(window.runTable->item(0, 5)->text(), "0000000042");
    EXPECT_EQ(window.runTable->item(0, 2)->text(), "bench-1");
    window.runTable->selectRow(0);
    window.waitForQueries();
    EXPECT_EQ(window.rowTable->rowCount(), 2);
    EXPECT_EQ(window.rowTable->item(0, 1)->text(), "Output voltage");
    EXPECT_EQ(window.selectedReport(), report);

    window.openReportClicked();
    window.waitForQueries();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    auto* view = window.findChild<ReportView*>("reportView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->serialEdit->text(), "0000000042");
    ASSERT_EQ(view->resultTable->rowCount(), 1);
    EXPECT_EQ(view->resultTable->item(0, 3)->text(), "230.100");
    EXPECT_TRUE(view->checkLabel->text().contains("the bytes recorded for this run"));
    view->close();
    QApplication::processEvents();

    // Changed since: shown, and said so.
    writeFile("TEZ-1500-0000000042.rpt", QByteArray(bytes).replace("230.100", "231.000"));
    window.openReportClicked();
    window.waitForQueries();
    view = window.findChild<ReportView*>("reportView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->checkLabel->text().contains("differs from the report recorded"));
    view->close();
    QApplication::processEvents();

    // Gone: said, not opened.
    QFile::remove(report);
    window.openReportClicked();
    window.waitForQueries();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("no longer there")) << messages[0].toStdString();
}

TEST_F(HistoryWindowTest, ShowsYieldAndCpkWithTheStationAsAColumn) {
    {
        RunHistory history(file);
        recordLineDataSet(history);
    }
    HistoryWindow window(file);
    window.waitForQueries();
    window.yieldClicked();
    window.waitForQueries();
    EXPECT_EQ(column(window.yieldTable, 0), (QStringList{"bench-A", "bench-B"}));
    EXPECT_EQ(column(window.yieldTable, 5), (QStringList{"33.3", "100.0"}));
    window.yieldStationEdit->setText("bench-B");
    window.yieldClicked();
    window.waitForQueries();
    EXPECT_EQ(column(window.yieldTable, 0), (QStringList{"bench-B"}));

    window.cpkStepEdit->setText("3");
    window.cpkClicked();
    window.waitForQueries();
    EXPECT_EQ(column(window.cpkTable, 0), (QStringList{"bench-A", "bench-B"}));
    EXPECT_EQ(column(window.cpkTable, 7), (QStringList{"1.67", "0.50"}));
    EXPECT_EQ(column(window.cpkTable, 8), (QStringList{"", "Cpk below 1.33"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
