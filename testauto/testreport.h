// The test report: the result table with its header values, kept in a
// ".rpt" file that is written and read back, exported as text and as CSV,
// and laid out in lines for printing. Files are Windows-1252 text with CR LF
// line ends.
#pragma once

#include "chainhead.h"
#include "rowtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

constexpr std::int32_t RESULT_COL_COUNT = 6;

// "Step", "Comment", "Lower Limit", "Test Result", "Upper Limit", "Mark".
const QStringList& resultTableTitles();
void writeResultTitles(RowTable& results);

struct ReportHeader {
    QString reporter;
    QString unit;
    QString serial;
    QString date;
    // The run history's chain head when the report was written ("17 3f2a..."),
    // kept in the ".rpt" file's sixth line, which readers skip; empty: none.
    QString chainHead{};
};

// The ".rpt" file: five header lines, an empty line (or the chain head),
// the titles and one line per result row, cells joined by ";" as they
// stand. Line breaks inside a cell (a raw answer shown with its line end)
// are left out, so a row is always one line.
QByteArray reportFileBytes(const ReportHeader& header, const RowTable& results);
// Text export: the same lines with the header texts, the titles, the
// comment and the mark in double quotes.
QByteArray reportTextBytes(const ReportHeader& header, const RowTable& results);
// CSV export: every row, titles first, cells joined by ",", quoted where
// they hold a blank, a control character, a quote or a comma.
QByteArray reportCsvBytes(const RowTable& results);

struct ReportContent {
    ReportHeader header;
    QList<QStringList> rows;
};
ReportContent parseReportFile(const QByteArray& bytes);
// The rows below the titles become exactly the rows read.
void loadReportRows(const ReportContent& content, RowTable& results);

// Raise FileError; a failed write leaves the previous file.
void writeReportFile(const QString& fileName, const ReportHeader& header, const RowTable& results);
void writeReportText(const QString& fileName, const ReportHeader& header, const RowTable& results);
void writeReportCsv(const QString& fileName, const RowTable& results);
// Reads a ".rpt" file into the result table and returns its header.
ReportHeader readReportFile(const QString& fileName, RowTable& results);

// The name of a saved report: unit, "-", serial number, with path
// separators, ".." and control characters taken out so that header texts
// from a test file cannot point outside the folder or reach a terminal (the
// automatic save's and the one proposed by "Save Report").
QString reportBaseName(const QString& unit, const QString& serial);
// The automatic save's file: Folder + reportBaseName + ".rpt".
QString autoSaveReportName(const QString& folder, const QString& unit, const QString& serial);
// FileName when no such file exists, otherwise the first free name with
// "_1", "_2", ... before its extension, so no report is overwritten.
QString unusedReportName(const QString& fileName);
// Where automatic saves go: the per-user folder
// $XDG_DATA_HOME/tez-control/reports (~/.local/share/... when unset), created
// when missing, whoever runs the program: once installed, the program's own
// folder is a system folder. Ends with a separator.
QString reportFolder();

// The printed report's lines: the title, the header captions and values,
// the column titles and one line per result row.
QStringList reportPrintLines(const ReportHeader& header, const RowTable& results);
