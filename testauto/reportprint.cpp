#include "reportprint.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstdlib>

int ReportLineHeight(const QFont& WindowFont) {
    // The height of a line of text holding "I", as the screen shows it.
    return static_cast<int>(std::lround(1.2 * std::abs(QFontMetrics(WindowFont).height())));
}

QFont ReportPrintFont(bool Bold) {
    QFont Font = QFontDatabase::hasFamily(QStringLiteral("Fixedsys"))
                     ? QFont(QStringLiteral("Fixedsys"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Font.setFixedPitch(true);
    Font.setBold(Bold);
    return Font;
}

QList<TPrintedLine> LayoutReportLines(const QStringList& Lines, int LineHeight, int TitleHeight,
                                      int PageHeight) {
    QList<TPrintedLine> Layout;
    const int Margin = 4 * LineHeight;
    int Page = 0;
    int Y = Margin;
    for (qsizetype Index = 0; Index < Lines.size(); ++Index) {
        if (Index > 0) {
            Y += LineHeight + TitleHeight;
            // Lost below the page otherwise: go on at the top of a new one.
            if (Y + TitleHeight > PageHeight && Y > Margin) {
                ++Page;
                Y = Margin;
            }
        }
        Layout.append(
            TPrintedLine{Page, Y, Index == 0 ? REPORT_TITLE_SIZE : REPORT_LINE_SIZE, Lines[Index]});
    }
    return Layout;
}

QList<TPrintedLine> PrintReportLines(QPagedPaintDevice& Device, const QStringList& Lines,
                                     int LineHeight, bool Bold) {
    QPainter Painter(&Device);
    QFont Font = ReportPrintFont(Bold);
    Font.setPointSize(REPORT_TITLE_SIZE);
    const int TitleHeight = QFontMetrics(Font, &Device).height();
    const QList<TPrintedLine> Layout =
        LayoutReportLines(Lines, LineHeight, TitleHeight, Device.height());
    Painter.setPen(Qt::black);
    int Page = 0;
    for (const TPrintedLine& Line : Layout) {
        if (Line.Page != Page) {
            Device.newPage();
            Page = Line.Page;
        }
        Font.setPointSize(Line.PointSize);
        Painter.setFont(Font);
        Painter.drawText(LEFTMARGIN, Line.Y + QFontMetrics(Font, &Device).ascent(), Line.Text);
    }
    Painter.end();
    return Layout;
}
