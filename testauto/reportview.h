// A saved report shown in the program, read-only: its header values, the
// chain head it carries and its result rows, with whether its bytes are
// the ones the history recorded for the run. The History window opens it,
// so no desktop viewer is needed for a ".rpt" file.
#pragma once

#include "testreport.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QTableWidget;

class ReportView : public QDialog {
    Q_OBJECT
public:
    // Matches: the file's bytes are those recorded for the run.
    ReportView(const QString& fileName, const ReportContent& content, bool matches,
               QWidget* parent = nullptr);

    QLineEdit* reporterEdit = nullptr;
    QLineEdit* unitEdit = nullptr;
    QLineEdit* serialEdit = nullptr;
    QLineEdit* dateEdit = nullptr;
    QLineEdit* chainHeadEdit = nullptr;
    QTableWidget* resultTable = nullptr;
    QLabel* checkLabel = nullptr;
};
