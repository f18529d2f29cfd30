// The printed test report: its lines (ReportPrintLines) laid out from the
// top margin down, on as many pages as they need, in a fixed-pitch font.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

constexpr int LEFTMARGIN = 100;
constexpr int REPORT_TITLE_SIZE = 14;
constexpr int REPORT_LINE_SIZE = 10;

struct TPrintedLine {
    int Page = 0; // 0 = first page
    int Y = 0;    // top of the text in device pixels
    int PointSize = REPORT_LINE_SIZE;
    QString Text;
};

// The line step of the printout: 1.2 times the height of "I" in the
// window's own font on the screen, rounded.
int ReportLineHeight(const QFont& WindowFont);
// "Fixedsys" where the system has it, otherwise its fixed-pitch font.
QFont ReportPrintFont(bool Bold);

// The title at the top margin of 4 line heights; each following line one
// line height plus the title's text height further down. A line that would
// reach below PageHeight starts a new page at the top margin.
QList<TPrintedLine> LayoutReportLines(const QStringList& Lines, int LineHeight, int TitleHeight,
                                      int PageHeight);

// Prints the lines on the device, in black, starting new pages as needed.
// Returns the layout that was printed.
QList<TPrintedLine> PrintReportLines(QPagedPaintDevice& Device, const QStringList& Lines,
                                     int LineHeight, bool Bold);
