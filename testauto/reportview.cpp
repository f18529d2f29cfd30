/*
 * Builds a read-only dialog from an already parsed report: header values in a form, result rows in
 * a table, then a line on whether the file still matches its record. The constructor does all the
 * work and copies the content into widgets, so the content is not needed afterwards. It compares
 * no bytes itself; the caller's matches flag alone picks the wording and colour of that line.
 */
#include "reportview.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The object name lets the field be looked up from outside; the parent owns the field and deletes
// it.
QLineEdit* field(const QString& text, const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

ReportView::ReportView(const QString& fileName, const ReportContent& content, bool matches,
                       QWidget* parent)
    : QDialog(parent) {
    setObjectName("reportView");
    setWindowTitle(QStringLiteral("Report %1").arg(QFileInfo(fileName).fileName()));
    resize(760, 520);

    reporterEdit = field(content.header.reporter, "reporterEdit", this);
    unitEdit = field(content.header.unit, "unitEdit", this);
    serialEdit = field(content.header.serial, "serialEdit", this);
    dateEdit = field(content.header.date, "dateEdit", this);
    chainHeadEdit = field(content.header.chainHead, "chainHeadEdit", this);

    const QStringList& titles = resultTableTitles();
    resultTable = new QTableWidget(static_cast<int>(content.rows.size()),
                                   static_cast<int>(titles.size()), this);
    resultTable->setObjectName("resultTable");
    resultTable->setHorizontalHeaderLabels(titles);
    resultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTable->verticalHeader()->hide();
    resultTable->horizontalHeader()->setStretchLastSection(true);
    // A row shorter than the titles leaves its last cells without an item, so item() returns null
    // there; cells beyond the last title are dropped.
    for (int row = 0; row < content.rows.size(); ++row)
        for (int col = 0; col < content.rows[row].size() && col < titles.size(); ++col)
            resultTable->setItem(row, col, new QTableWidgetItem(content.rows[row][col]));
    // Has to follow the filling, because the widths are measured from the cells present now.
    resultTable->resizeColumnsToContents();

    checkLabel = new QLabel(this);
    checkLabel->setObjectName("checkLabel");
    checkLabel->setWordWrap(true);
    checkLabel->setText(matches
                            ? QStringLiteral("%1: the bytes recorded for this run.").arg(fileName)
                            : QStringLiteral("%1 differs from the report recorded for this "
                                             "run: it was changed or replaced since.")
                                  .arg(fileName));
    if (!matches)
        checkLabel->setStyleSheet("QLabel { color: red; font-weight: bold; }");

    auto* header = new QFormLayout;
    header->addRow("Reporter:", reporterEdit);
    header->addRow("Unit:", unitEdit);
    header->addRow("Serial #:", serialEdit);
    header->addRow("Date:", dateEdit);
    header->addRow("History head:", chainHeadEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("closeButton");
    // Close has the reject role, so the button box emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // Hands the form, created without a parent, over to the dialog's layout.
    layout->addLayout(header);
    layout->addWidget(resultTable, 1);
    layout->addWidget(checkLabel);
    layout->addWidget(buttons);
}
