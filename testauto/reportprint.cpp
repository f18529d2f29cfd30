/*
 * Works out where each report line goes, then paints that plan. layoutReportLines only computes
 * pages and positions, so it needs no device; printReportLines measures the title font on the
 * device, asks for the layout, draws it and returns it.
 */
#include "reportprint.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstdlib>

int reportLineHeight(const QFont& windowFont) {
    // The height of a line of text holding "I", as the screen shows it.
    return static_cast<int>(std::lround(1.2 * std::abs(QFontMetrics(windowFont).height())));
}

QFont reportPrintFont(bool bold) {
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Fixedsys"))
                     ? QFont(QStringLiteral("Fixedsys"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFixedPitch(true);
    font.setBold(bold);
    return font;
}

QList<PrintedLine> layoutReportLines(const QStringList& lines, int lineHeight, int titleHeight,
                                     int pageHeight) {
    QList<PrintedLine> layout;
    const int margin = 4 * lineHeight;
    int page = 0;
    int y = margin;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            // With lineHeight 20, titleHeight 30 and pageHeight 200 the first lines start at 80
            // and 130; the third would end at 180 + 30 = 210, so it moves to page 1 at 80.
            y += lineHeight + titleHeight;
            // Lost below the page otherwise: go on at the top of a new one.
            if (y + titleHeight > pageHeight && y > margin) {
                ++page;
                y = margin;
            }
        }
        layout.append(
            PrintedLine{page, y, index == 0 ? REPORT_TITLE_SIZE : REPORT_LINE_SIZE, lines[index]});
    }
    return layout;
}

QList<PrintedLine> printReportLines(QPagedPaintDevice& device, const QStringList& lines,
                                    int lineHeight, bool bold) {
    QPainter painter(&device);
    QFont font = reportPrintFont(bold);
    font.setPointSize(REPORT_TITLE_SIZE);
    // Passing the device gives the height in its own pixels, the unit of device.height().
    const int titleHeight = QFontMetrics(font, &device).height();
    const QList<PrintedLine> layout =
        layoutReportLines(lines, lineHeight, titleHeight, device.height());
    painter.setPen(Qt::black);
    int page = 0;
    for (const PrintedLine& line : layout) {
        if (line.page != page) {
            device.newPage();
            page = line.page;
        }
        font.setPointSize(line.pointSize);
        painter.setFont(font);
        // drawText takes the baseline, while Y is the top of the text, so the ascent is added.
        painter.drawText(LEFTMARGIN, line.Y + QFontMetrics(font, &device).ascent(), line.text);
    }
    painter.end();
    return layout;
}
