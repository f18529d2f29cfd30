// The test report: the result table with its header values, kept in a
// ".rpt" file that is written and read back, exported as text and as CSV,
// and laid out in lines for printing. Files are Windows-1252 text with CR LF
// line ends.
#pragma once

#include "rowtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

constexpr std::int32_t RESULT_COL_COUNT = 6;

// "Step", "Comment", "Lower Limit", "Test Result", "Upper Limit", "Mark".
const QStringList& ResultTableTitles();
void WriteResultTitles(TRowTable& Results);

struct TReportHeader {
    QString Reporter;
    QString Unit;
    QString Serial;
    QString Date;
};

// The ".rpt" file: five header lines, an empty line, the titles and one
// line per result row, cells joined by ";" as they stand. Line breaks inside
// a cell (a raw answer shown with its line end) are left out, so a row is
// always one line.
QByteArray ReportFileBytes(const TReportHeader& Header, const TRowTable& Results);
// Text export: the same lines with the header texts, the titles, the
// comment and the mark in double quotes.
QByteArray ReportTextBytes(const TReportHeader& Header, const TRowTable& Results);
// CSV export: every row, titles first, cells joined by ",", quoted where
// they hold a blank, a control character, a quote or a comma.
QByteArray ReportCsvBytes(const TRowTable& Results);

// The six cells of a result line: split at the first five ";", the rest of
// the line is the last cell; cells a shorter line does not reach are empty.
QStringList SplitReportLine(const QString& Line);

struct TReportContent {
    TReportHeader Header;
    QList<QStringList> Rows;
};
TReportContent ParseReportFile(const QByteArray& Bytes);
// The rows below the titles become exactly the rows read.
void LoadReportRows(const TReportContent& Content, TRowTable& Results);

// Raise EFileError; a failed write leaves the previous file.
void WriteReportFile(const QString& FileName, const TReportHeader& Header,
                     const TRowTable& Results);
void WriteReportText(const QString& FileName, const TReportHeader& Header,
                     const TRowTable& Results);
void WriteReportCsv(const QString& FileName, const TRowTable& Results);
// Reads a ".rpt" file into the result table and returns its header.
TReportHeader ReadReportFile(const QString& FileName, TRowTable& Results);

// The proposed name of a saved report: unit, "-", serial number.
QString ReportBaseName(const QString& Unit, const QString& Serial);
// The automatic save's file: Folder + unit + "-" + serial + ".rpt", with
// path separators and ".." taken out of the name so that header texts from
// a test file cannot point outside Folder.
QString AutoSaveReportName(const QString& Folder, const QString& Unit, const QString& Serial);
// Where automatic saves go: ProgramFolder when it is writable, otherwise
// the per-user folder $XDG_DATA_HOME/tez-control/reports (created when
// missing). Ends with a separator.
QString ReportFolder(const QString& ProgramFolder);

// The printed report's lines: the title, the header captions and values,
// the column titles and one line per result row.
QStringList ReportPrintLines(const TReportHeader& Header, const TRowTable& Results);
