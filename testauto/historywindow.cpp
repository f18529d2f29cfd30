/*
 * Searches the recorded runs and shows them in two linked tables. searchClicked turns the filter
 * fields into a RunFilter and fills the upper table; selecting a line there makes runSelected load
 * that run's rows into the lower one, and openReportClicked opens its report. The run id and
 * report path are read back from the first and last cell of the selected line, so column order
 * matters. Each query opens its own read-only RunHistory on historyFile_.
 */
#include "historywindow.h"

#include "guard.h"
#include "runhistory.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// The order must match the cells searchClicked writes. selectedRun reads the first column and
// selectedReport the last, so a new column belongs between them, in both lists.
const QStringList RUN_TITLES{"Run",      "Started (UTC)", "Station", "Reporter", "Unit",
                             "Serial #", "Test file",     "Verdict", "Report"};
const QStringList ROW_TITLES{"Step",        "Comment",     "Lower Limit",
                             "Test Result", "Upper Limit", "Mark"};

QTableWidget* table(const QStringList& titles, QWidget* parent) {
    auto* grid = new QTableWidget(0, titles.size(), parent);
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With whole rows and single selection, any selected item identifies the chosen run, which
    // selectedRun and selectedReport rely on.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// The row must exist already, so callers set the row count first; the table takes ownership of
// each item.
void setRow(QTableWidget* grid, int row, const QStringList& cells) {
    for (int col = 0; col < cells.size(); ++col)
        grid->setItem(row, col, new QTableWidgetItem(cells[col]));
}

// Reads the chosen date as a UTC calendar day, to match the start times listed under "Started
// (UTC)"; local midnight would shift the range by the zone's offset.
QDateTime startOfDayUtc(const QDate& date) {
    return date.startOfDay(QTimeZone::utc());
}

} // namespace

HistoryWindow::HistoryWindow(QString historyFile, QWidget* parent)
    : QDialog(parent), historyFile_(std::move(historyFile)) {
    setObjectName("historyWindow");
    setWindowTitle("History");
    resize(900, 600);

    serialEdit = new QLineEdit(this);
    serialEdit->setObjectName("serialEdit");
    unitEdit = new QLineEdit(this);
    unitEdit->setObjectName("unitEdit");
    dateCheck = new QCheckBox("Started from", this);
    dateCheck->setObjectName("dateCheck");
    fromEdit = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    fromEdit->setObjectName("fromEdit");
    fromEdit->setCalendarPopup(true);
    toEdit = new QDateEdit(QDate::currentDate(), this);
    toEdit->setObjectName("toEdit");
    toEdit->setCalendarPopup(true);
    searchButton = new QPushButton("Search", this);
    searchButton->setObjectName("searchButton");
    searchButton->setDefault(true);
    runTable = table(RUN_TITLES, this);
    runTable->setObjectName("runTable");
    rowTable = table(ROW_TITLES, this);
    rowTable->setObjectName("rowTable");
    openReportButton = new QPushButton("Open Report", this);
    openReportButton->setObjectName("openReportButton");
    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    statusLabel = new QLabel(this);
    statusLabel->setObjectName("statusLabel");

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel("Serial #:", this));
    filter->addWidget(serialEdit);
    filter->addWidget(new QLabel("Unit:", this));
    filter->addWidget(unitEdit);
    filter->addWidget(dateCheck);
    filter->addWidget(fromEdit);
    filter->addWidget(new QLabel("to", this));
    filter->addWidget(toEdit);
    filter->addWidget(searchButton);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(statusLabel, 1);
    buttons->addWidget(openReportButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(runTable, 3);
    layout->addWidget(rowTable, 2);
    layout->addLayout(buttons);

    // openReportClicked reports its problems by throwing, and Qt does not support exceptions
    // leaving a slot, so the handlers are connected through guarded.
    connect(searchButton, &QPushButton::clicked, this, guarded([this] { searchClicked(); }));
    connect(serialEdit, &QLineEdit::returnPressed, this, guarded([this] { searchClicked(); }));
    connect(unitEdit, &QLineEdit::returnPressed, this, guarded([this] { searchClicked(); }));
    connect(runTable, &QTableWidget::itemSelectionChanged, this,
            guarded([this] { runSelected(); }));
    connect(openReportButton, &QPushButton::clicked, this,
            guarded([this] { openReportClicked(); }));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // The first search comes last because it uses the fields, tables and status label made above.
    // With empty fields and the date box unticked it sets no text or date filter.
    tezGuard([this] { searchClicked(); });
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::searchClicked() {
    RunFilter filter;
    filter.serial = serialEdit->text().trimmed();
    filter.unit = unitEdit->text().trimmed();
    if (dateCheck->isChecked()) {
        filter.from = startOfDayUtc(fromEdit->date());
        // The bound is the midnight that ends the last day: choosing the 5th gives the 6th at
        // 00:00 UTC, so runs started during the 5th lie before it.
        filter.to = startOfDayUtc(toEdit->date().addDays(1));
    }
    // Both tables are emptied before the history is opened, so a failing search leaves no old
    // results under the new filter.
    runTable->setRowCount(0);
    rowTable->setRowCount(0);
    RunHistory history(historyFile_, RunHistory::Access::ReadOnly);
    const QList<RunRecord> runs = history.findRuns(filter);
    runTable->setRowCount(static_cast<int>(runs.size()));
    for (int row = 0; row < runs.size(); ++row) {
        const RunRecord& run = runs[row];
        setRow(runTable, row,
               {QString::number(run.id), historyTime(run.start.started), run.start.station,
                run.start.reporter, run.start.unit, run.start.serial,
                QFileInfo(run.start.testFile).fileName(), verdictText(run), run.end.reportPath});
    }
    runTable->resizeColumnsToContents();
    // A full result may have been cut at the limit, hence the other wording: with a limit of 50,
    // 50 hits read "The newest 50 runs found" and 49 read "49 runs found".
    statusLabel->setText(runs.size() >= filter.limit
                             ? QStringLiteral("The newest %1 runs found").arg(runs.size())
                             : QStringLiteral("%1 runs found").arg(runs.size()));
}

// Returns 0 for no selection, a missing id cell or an id that is no number; runSelected treats 0
// as no run.
std::int64_t HistoryWindow::selectedRun() const {
    const QList<QTableWidgetItem*> items = runTable->selectedItems();
    if (items.isEmpty())
        return 0;
    const QTableWidgetItem* id = runTable->item(items.first()->row(), 0);
    return id ? id->text().toLongLong() : 0;
}

QString HistoryWindow::selectedReport() const {
    const QList<QTableWidgetItem*> items = runTable->selectedItems();
    if (items.isEmpty())
        return QString();
    const QTableWidgetItem* report = runTable->item(items.first()->row(), RUN_TITLES.size() - 1);
    return report ? report->text() : QString();
}

// Also copes with a selection that has vanished, as after a new search: clearing first then leaves
// the lower table empty.
void HistoryWindow::runSelected() {
    rowTable->setRowCount(0);
    const std::int64_t run = selectedRun();
    if (run == 0)
        return;
    RunHistory history(historyFile_, RunHistory::Access::ReadOnly);
    const QList<HistoryRow> rows = history.rows(run);
    rowTable->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const HistoryRow& cells = rows[row];
        setRow(rowTable, row,
               {cells.step, cells.comment, cells.lowerLimit, cells.result, cells.upperLimit,
                cells.mark});
    }
    rowTable->resizeColumnsToContents();
}

void HistoryWindow::openReportClicked() {
    const QString report = selectedReport();
    // Empty covers two cases: no line is selected, or the selected run has no path.
    if (report.isEmpty())
        throw std::runtime_error("The selected run has no report on record");
    if (!QFileInfo::exists(report))
        throw std::runtime_error(
            QStringLiteral("The report \"%1\" is no longer there").arg(report).toStdString());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(report)))
        throw std::runtime_error(
            QStringLiteral("No program opens \"%1\"").arg(report).toStdString());
}
