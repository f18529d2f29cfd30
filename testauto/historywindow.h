// The "History" window: the recorded runs found by serial number, unit or
// date, the result rows of the chosen run, and its report opened in the
// desktop's viewer.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class RunHistory;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // Reads the history in HistoryFile (historyFileName() in the program).
    explicit HistoryWindow(QString historyFile, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    QLineEdit* serialEdit = nullptr;
    QLineEdit* unitEdit = nullptr;
    QCheckBox* dateCheck = nullptr; // the date range counts only when ticked
    QDateEdit* fromEdit = nullptr;
    QDateEdit* toEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QTableWidget* runTable = nullptr;
    QTableWidget* rowTable = nullptr;
    QPushButton* openReportButton = nullptr;
    QPushButton* closeButton = nullptr;
    QLabel* statusLabel = nullptr;

    void searchClicked();
    // Shows the rows of the run in the selected line of the run table.
    void runSelected();
    void openReportClicked();
    // The report path of the selected run; empty: none.
    QString selectedReport() const;

private:
    std::int64_t selectedRun() const;

    QString historyFile_;
};
