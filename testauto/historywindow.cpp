/*
 * Builds a dialog of three tabs that query the run history and show the answers in tables. A
 * handler copies the widgets' values into a filter and passes inBackground two functions: the
 * first opens a HistoryView of its own on a pooled thread, the second gets the answer on the
 * window's thread and fills the table. Only values cross between the threads, so the first
 * function must not touch a widget or a member. The run table's line numbers are indexes into
 * runs_, and pending_ counts the queries whose answers have not arrived.
 */
#include "historywindow.h"

#include "atomicfile.h"
#include "guard.h"
#include "historyview.h"
#include "linefigures.h"
#include "recordhash.h"
#include "reportview.h"
#include "testreport.h"
#include "textfile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <utility>

namespace {

// The order is that of the cells showRuns makes for each run; a column added here needs its cell
// there at the same place.
const QStringList RUN_TITLES{"Run",      "Started (UTC)", "Station", "Reporter", "Unit",
                             "Serial #", "Test file",     "Verdict", "Server",   "Report"};
const QStringList ROW_TITLES{"Step",        "Comment",     "Lower Limit",
                             "Test Result", "Upper Limit", "Mark"};

// Whole lines are selected, one at a time, so selectedRun may take the line of whichever selected
// cell comes first.
QTableWidget* table(const QStringList& titles, const char* name, QWidget* parent) {
    auto* grid = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

void fill(QTableWidget* grid, const QList<QStringList>& rows) {
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int col = 0; col < rows[row].size(); ++col)
            grid->setItem(row, col, new QTableWidgetItem(rows[row][col]));
    grid->resizeColumnsToContents();
}

QDateEdit* dateEdit(const QDate& date, const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat("yyyy-MM-dd");
    return edit;
}

template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// What a pooled query brings back: its answer or why there is none.
template <class Result> struct Outcome {
    Result value{};
    QString error;
};

// The runs and a word on the server, for the status line.
struct FoundRuns {
    QList<RunRecord> runs;
    QString serverNote;
};

// A report read from its file, and whether it has the recorded bytes.
struct ReadReport {
    QString fileName;
    ReportContent content;
    bool matches = false;
};

// Gives the end of the status line, empty when no server is wanted. It brings its own punctuation
// because showRuns appends it directly, as in "12 runs found, this station's and the line's".
QString serverNote(HistoryView& view) {
    if (!view.wantsServer())
        return QString();
    if (!view.server())
        return QStringLiteral("; the history server cannot be reached (%1): this station's "
                              "runs alone")
            .arg(view.serverProblem());
    return QStringLiteral(", this station's and the line's");
}

} // namespace

HistoryWindow::HistoryWindow(HistoryPlace place, QWidget* parent)
    : QDialog(parent), place_(std::move(place)) {
    setObjectName("historyWindow");
    setWindowTitle("History");
    resize(1000, 640);
    // The first search reads the filter widgets and clears the tables, so the layout must be built
    // before it.
    setupLayout();
    tezGuard([this] { searchClicked(); });
}

HistoryWindow::HistoryWindow(const QString& historyFile, QWidget* parent)
    : HistoryWindow(localHistoryPlace(historyFile), parent) {}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::setupLayout() {
    tabs = named(new QTabWidget(this), "tabs");

    auto* runsPage = new QWidget(tabs);
    serialEdit = named(new QLineEdit(runsPage), "serialEdit");
    serialEdit->setPlaceholderText("part of the number");
    unitEdit = named(new QLineEdit(runsPage), "unitEdit");
    dateCheck = named(new QCheckBox("Started from", runsPage), "dateCheck");
    fromEdit = dateEdit(QDate::currentDate().addMonths(-1), "fromEdit", runsPage);
    toEdit = dateEdit(QDate::currentDate(), "toEdit", runsPage);
    searchButton = named(new QPushButton("Search", runsPage), "searchButton");
    searchButton->setDefault(true);
    runTable = table(RUN_TITLES, "runTable", runsPage);
    rowTable = table(ROW_TITLES, "rowTable", runsPage);
    openReportButton = named(new QPushButton("Open Report", runsPage), "openReportButton");
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel("Serial #:", runsPage));
    filter->addWidget(serialEdit);
    filter->addWidget(new QLabel("Unit:", runsPage));
    filter->addWidget(unitEdit);
    filter->addWidget(dateCheck);
    filter->addWidget(fromEdit);
    filter->addWidget(new QLabel("to", runsPage));
    filter->addWidget(toEdit);
    filter->addWidget(searchButton);
    auto* reportRow = new QHBoxLayout;
    reportRow->addStretch(1);
    reportRow->addWidget(openReportButton);
    auto* runsLayout = new QVBoxLayout(runsPage);
    runsLayout->addLayout(filter);
    runsLayout->addWidget(runTable, 3);
    runsLayout->addWidget(rowTable, 2);
    runsLayout->addLayout(reportRow);
    tabs->addTab(runsPage, "Runs");

    auto* yieldPage = new QWidget(tabs);
    yieldSinceCheck = named(new QCheckBox("Since", yieldPage), "yieldSinceCheck");
    yieldSinceEdit = dateEdit(QDate::currentDate().addDays(-7), "yieldSinceEdit", yieldPage);
    yieldStationEdit = named(new QLineEdit(yieldPage), "yieldStationEdit");
    yieldStationEdit->setPlaceholderText("all stations");
    yieldButton = named(new QPushButton("Show", yieldPage), "yieldButton");
    yieldTable = table(yieldTitles(), "yieldTable", yieldPage);
    auto* yieldFilter = new QHBoxLayout;
    yieldFilter->addWidget(yieldSinceCheck);
    yieldFilter->addWidget(yieldSinceEdit);
    yieldFilter->addWidget(new QLabel("Station:", yieldPage));
    yieldFilter->addWidget(yieldStationEdit, 1);
    yieldFilter->addWidget(yieldButton);
    auto* yieldLayout = new QVBoxLayout(yieldPage);
    yieldLayout->addLayout(yieldFilter);
    yieldLayout->addWidget(yieldTable);
    tabs->addTab(yieldPage, "Yield");

    auto* cpkPage = new QWidget(tabs);
    cpkStepEdit = named(new QLineEdit(cpkPage), "cpkStepEdit");
    cpkStepEdit->setPlaceholderText("step number");
    cpkSinceCheck = named(new QCheckBox("Since", cpkPage), "cpkSinceCheck");
    cpkSinceEdit = dateEdit(QDate::currentDate().addDays(-30), "cpkSinceEdit", cpkPage);
    cpkButton = named(new QPushButton("Show", cpkPage), "cpkButton");
    cpkTable = table(cpkTitles(), "cpkTable", cpkPage);
    auto* cpkFilter = new QHBoxLayout;
    cpkFilter->addWidget(new QLabel("Step:", cpkPage));
    cpkFilter->addWidget(cpkStepEdit, 1);
    cpkFilter->addWidget(cpkSinceCheck);
    cpkFilter->addWidget(cpkSinceEdit);
    cpkFilter->addWidget(cpkButton);
    auto* cpkLayout = new QVBoxLayout(cpkPage);
    cpkLayout->addLayout(cpkFilter);
    cpkLayout->addWidget(cpkTable);
    tabs->addTab(cpkPage, "Cpk");

    closeButton = named(new QPushButton("Close", this), "closeButton");
    statusLabel = named(new QLabel(this), "statusLabel");
    statusLabel->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(statusLabel, 1);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    // The handlers report wrong use by throwing, as openReportClicked does when no run is chosen.
    // Qt does not support exceptions that leave a slot, hence guarded.
    connect(searchButton, &QPushButton::clicked, this, guarded([this] { searchClicked(); }));
    connect(serialEdit, &QLineEdit::returnPressed, this, guarded([this] { searchClicked(); }));
    connect(unitEdit, &QLineEdit::returnPressed, this, guarded([this] { searchClicked(); }));
    connect(runTable, &QTableWidget::itemSelectionChanged, this,
            guarded([this] { runSelected(); }));
    connect(openReportButton, &QPushButton::clicked, this,
            guarded([this] { openReportClicked(); }));
    connect(yieldButton, &QPushButton::clicked, this, guarded([this] { yieldClicked(); }));
    connect(cpkButton, &QPushButton::clicked, this, guarded([this] { cpkClicked(); }));
    connect(cpkStepEdit, &QLineEdit::returnPressed, this, guarded([this] { cpkClicked(); }));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Runs work on a pooled thread and done on the window's thread. An error in work is rethrown there
// in place of calling done, so done sees only real answers. work may outlive the window, so it
// must capture copies and not this; done may use this, as it is called through the watcher, a
// child that goes with the window.
template <class Result>
void HistoryWindow::inBackground(std::function<Result()> work,
                                 std::function<void(const Result&)> done) {
    auto* watcher = new QFutureWatcher<Outcome<Result>>(this);
    ++pending_;
    // Connected before setFuture, so that a query which finishes at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done] {
        // Counted down first, so the count is right even when the query failed or done throws, and
        // waitForQueries can end.
        --pending_;
        const Outcome<Result> outcome = watcher->result();
        watcher->deleteLater();
        // This runs in a slot too, so the error thrown here and whatever done throws must stay
        // inside the guard.
        tezGuard([&] {
            if (!outcome.error.isEmpty())
                throw std::runtime_error(outcome.error.toStdString());
            done(outcome.value);
        });
    });
    watcher->setFuture(QtConcurrent::run([work]() {
        Outcome<Result> outcome;
        // An ordinary exception would not reach the window with its own type, so its text is
        // carried in the outcome; an empty error means that value holds the answer.
        try {
            outcome.value = work();
        } catch (const std::exception& e) {
            outcome.error = QString::fromLocal8Bit(e.what());
        }
        return outcome;
    }));
}

// The finished signals arrive through the event loop, so events are processed until the answers
// have been handled, sleeping while there are none. An answer that starts a new query raises
// pending_ again, and that query is waited for as well. Must be called on the window's thread.
void HistoryWindow::waitForQueries() {
    while (pending_ > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void HistoryWindow::searchClicked() {
    RunFilter filter;
    filter.serial = serialEdit->text().trimmed();
    filter.unit = unitEdit->text().trimmed();
    if (dateCheck->isChecked()) {
        filter.from = fromEdit->date().startOfDay(QTimeZone::utc());
        // Midnight after the last day, so that day counts in full: with 5 March chosen, the range
        // ends at 6 March 00:00 UTC. Days are cut in UTC, like the start times in the table.
        filter.to = toEdit->date().addDays(1).startOfDay(QTimeZone::utc());
    }
    // Emptied before the table, so that a selection change fired by clearing the table finds no
    // run to load.
    runs_.clear();
    runTable->setRowCount(0);
    rowTable->setRowCount(0);
    // Outdates any row query still under way, whose answer would otherwise fill the row table
    // below a different list of runs.
    ++rowsAsked_;
    statusLabel->setText("Searching...");
    const HistoryPlace place = place_;
    inBackground<FoundRuns>(
        [place, filter] {
            // The view is made and used on this one thread. The braces evaluate from left to
            // right, so the server note is asked for after the search and tells the view's state
            // as the search left it.
            HistoryView view(place);
            return FoundRuns{view.findRuns(filter), serverNote(view)};
        },
        [this, limit = filter.limit](const FoundRuns& found) {
            showRuns(found.runs, limit, found.serverNote);
        });
}

// The limit is the one the search was made with. Reaching it means older runs may have been left
// out, so the wording changes: with a limit of 3, three runs read "The newest 3 runs found" and
// two read "2 runs found".
void HistoryWindow::showRuns(const QList<RunRecord>& runs, int limit, const QString& serverNote) {
    // Kept in the order of the table's lines, which are not sortable, so a line number finds its
    // run here.
    runs_ = runs;
    QList<QStringList> rows;
    // A run without a local number on this station shows a dash.
    for (const RunRecord& run : runs)
        rows << QStringList{run.id > 0 ? QString::number(run.id) : QStringLiteral("-"),
                            historyTime(run.start.started),
                            run.start.station,
                            run.start.reporter,
                            run.start.unit,
                            run.start.serial,
                            QFileInfo(run.start.testFile).fileName(),
                            verdictText(run),
                            serverStateText(run.server),
                            run.end.reportPath};
    fill(runTable, rows);
    statusLabel->setText((runs.size() >= limit
                              ? QStringLiteral("The newest %1 runs found").arg(runs.size())
                              : QStringLiteral("%1 runs found").arg(runs.size())) +
                         serverNote);
}

// The pointer leads into runs_ and lasts only until a search clears or replaces the list, so
// callers copy what they hand to a query. The range check covers the moment in searchClicked when
// runs_ is already empty but the table still has its lines.
const RunRecord* HistoryWindow::selectedRun() const {
    const QList<QTableWidgetItem*> items = runTable->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.first()->row();
    return row >= 0 && row < runs_.size() ? &runs_[row] : nullptr;
}

QString HistoryWindow::selectedReport() const {
    const RunRecord* run = selectedRun();
    return run ? run->end.reportPath : QString();
}

void HistoryWindow::runSelected() {
    rowTable->setRowCount(0);
    const RunRecord* selected = selectedRun();
    if (!selected)
        return;
    const RunRecord run = *selected;
    const HistoryPlace place = place_;
    // Takes a new number for this selection. If run A got 5 and run B then 6, A's rows arriving
    // late compare 5 with 6 and are dropped, whichever query ends first.
    const int asked = ++rowsAsked_;
    inBackground<QList<HistoryRow>>(
        [place, run] {
            HistoryView view(place);
            return view.rowsOf(run);
        },
        [this, asked](const QList<HistoryRow>& rows) {
            if (asked != rowsAsked_)
                return;
            QList<QStringList> cells;
            for (const HistoryRow& row : rows)
                cells << QStringList{row.step,   row.comment,    row.lowerLimit,
                                     row.result, row.upperLimit, row.mark};
            fill(rowTable, cells);
        });
}

void HistoryWindow::openReportClicked() {
    const RunRecord* run = selectedRun();
    if (!run)
        throw std::runtime_error("Choose a run first");
    if (run->end.reportPath.isEmpty())
        throw std::runtime_error("The selected run has no report on record");
    // Id 0 is a run this station has no local number for: its path names a file on another
    // station, and the same path here could lead to a different file.
    if (run->id == 0)
        throw std::runtime_error(QStringLiteral("The report of this run is kept on station "
                                                "\"%1\": %2")
                                     .arg(run->start.station, run->end.reportPath)
                                     .toStdString());
    const QString fileName = run->end.reportPath;
    const HistoryPlace place = place_;
    const RunRecord chosen = *run;
    inBackground<ReadReport>(
        [place, chosen, fileName] {
            if (!QFileInfo::exists(fileName))
                throw std::runtime_error(QStringLiteral("The report \"%1\" is no longer there")
                                             .arg(fileName)
                                             .toStdString());
            // A FIFO or device in its place is refused, never waited on.
            const QByteArray bytes = readFileBytes(fileName);
            HistoryView view(place);
            // The bytes checked are the bytes parsed, so the result holds for what is shown even
            // if the file changes meanwhile. The run number is compared as well: a report recorded
            // for run 7 does not match when run 8 was chosen.
            const ReportCheck check = view.local().checkReport(fileName, bytes);
            return ReadReport{fileName, parseReportFile(bytes),
                              check.result == ReportCheck::Recorded && check.runId == chosen.id};
        },
        [this](const ReadReport& report) {
            // Not modal, so several reports can stay open; a view deletes itself when closed, or
            // goes with the window as its child.
            auto* view = new ReportView(report.fileName, report.content, report.matches, this);
            view->setAttribute(Qt::WA_DeleteOnClose);
            view->show();
        });
}

void HistoryWindow::yieldClicked() {
    YieldQuery query;
    if (yieldSinceCheck->isChecked())
        query.since = yieldSinceEdit->date();
    query.station = yieldStationEdit->text().trimmed();
    yieldTable->setRowCount(0);
    const HistoryPlace place = place_;
    inBackground<QList<YieldLine>>(
        [place, query] {
            HistoryView view(place);
            return view.lineStore().yieldLines(query);
        },
        [this](const QList<YieldLine>& lines) {
            QList<QStringList> rows;
            for (const YieldLine& line : lines)
                rows << yieldCells(line);
            fill(yieldTable, rows);
            statusLabel->setText(QStringLiteral("%1 station days").arg(lines.size()));
        });
}

void HistoryWindow::cpkClicked() {
    CpkQuery query;
    query.step = cpkStepEdit->text().trimmed();
    // Checked before the table is cleared, so a missing step leaves the last figures in place.
    if (query.step.isEmpty())
        throw std::runtime_error("Name the step (its number) whose results to sum up");
    if (cpkSinceCheck->isChecked())
        query.since = cpkSinceEdit->date();
    cpkTable->setRowCount(0);
    const HistoryPlace place = place_;
    inBackground<QList<CpkLine>>(
        [place, query] {
            HistoryView view(place);
            // The results are gathered on the pooled thread, and only the summed-up lines go back
            // to the window.
            CpkTally tally;
            view.lineStore().stepResults(query, tally);
            return tally.lines();
        },
        [this, step = query.step](const QList<CpkLine>& lines) {
            QList<QStringList> rows;
            for (const CpkLine& line : lines)
                rows << cpkCells(line);
            fill(cpkTable, rows);
            statusLabel->setText(QStringLiteral("Step %1: %2 groups").arg(step).arg(lines.size()));
        });
}
