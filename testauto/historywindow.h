// The "History" window: the recorded runs found by part of a serial
// number, unit or date, the result rows of the chosen run, and its report
// shown in the program; the line's first-pass yield and a step's Cpk, with
// the station as a column. With a history server in the station file the
// runs and figures are the line's, else this station's.
//
// Every query runs on a pooled thread and its answer comes back to the
// window, which never waits: a slow server or a long history leaves it
// responsive, and a window closed meanwhile drops the answer.
#pragma once

#include "runrecord.h"
#include "station.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    explicit HistoryWindow(HistoryPlace place, QWidget* parent = nullptr);
    // The file alone (no server).
    explicit HistoryWindow(const QString& historyFile, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    QTabWidget* tabs = nullptr;
    // Runs.
    QLineEdit* serialEdit = nullptr;
    QLineEdit* unitEdit = nullptr;
    QCheckBox* dateCheck = nullptr; // the date range counts only when ticked
    QDateEdit* fromEdit = nullptr;
    QDateEdit* toEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QTableWidget* runTable = nullptr;
    QTableWidget* rowTable = nullptr;
    QPushButton* openReportButton = nullptr;
    // Yield.
    QCheckBox* yieldSinceCheck = nullptr;
    QDateEdit* yieldSinceEdit = nullptr;
    QLineEdit* yieldStationEdit = nullptr;
    QPushButton* yieldButton = nullptr;
    QTableWidget* yieldTable = nullptr;
    // Cpk.
    QLineEdit* cpkStepEdit = nullptr;
    QCheckBox* cpkSinceCheck = nullptr;
    QDateEdit* cpkSinceEdit = nullptr;
    QPushButton* cpkButton = nullptr;
    QTableWidget* cpkTable = nullptr;

    QPushButton* closeButton = nullptr;
    QLabel* statusLabel = nullptr;

    void searchClicked();
    // Shows the rows of the run in the selected line of the run table.
    void runSelected();
    // Reads the selected run's report and shows it in a ReportView.
    void openReportClicked();
    void yieldClicked();
    void cpkClicked();
    // The report path of the selected run; empty: none.
    QString selectedReport() const;

    // Queries still under way.
    int pendingQueries() const { return pending_; }
    // Lets the answers of the queries under way arrive (tests).
    void waitForQueries();

private:
    template <class Result>
    void inBackground(std::function<Result()> work, std::function<void(const Result&)> done);
    void setupLayout();
    const RunRecord* selectedRun() const;
    void showRuns(const QList<RunRecord>& runs, int limit, const QString& serverNote);

    HistoryPlace place_;
    QList<RunRecord> runs_;
    int pending_ = 0;
    // Bumped by each search, so the rows of an older selection are dropped.
    int rowsAsked_ = 0;
};
