// The printed test report: its lines (reportPrintLines) laid out from the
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

struct PrintedLine {
    int page = 0; // 0 = first page
    int Y = 0;    // top of the text in device pixels
    int pointSize = REPORT_LINE_SIZE;
    QString text;
};

// The line step of the printout: 1.2 times the height of "I" in the
// window's own font on the screen, rounded.
int reportLineHeight(const QFont& windowFont);
// "Fixedsys" where the system has it, otherwise its fixed-pitch font.
QFont reportPrintFont(bool bold);

// The title at the top margin of 4 line heights; each following line one
// line height plus the title's text height further down. A line that would
// reach below pageHeight starts a new page at the top margin.
QList<PrintedLine> layoutReportLines(const QStringList& lines, int lineHeight, int titleHeight,
                                     int pageHeight);

// Prints the lines on the device, in black, starting new pages as needed.
// Returns the layout that was printed.
QList<PrintedLine> printReportLines(QPagedPaintDevice& device, const QStringList& lines,
                                    int lineHeight, bool bold);
