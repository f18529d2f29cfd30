/*
 * Fills a caller's dialog with labels in a grid and hands back pointers to them. The dialog is the
 * parent of the labels and the grid and destroys them with itself, so the returned pointers hold
 * only while it lives. The version label is left empty for the caller to fill.
 */
#include "infopanel.h"

#include "logo.h"
#include "programinfo.h"

#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QLabel>

namespace {

QLabel* makeLabel(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

InfoPanel buildInfoPanel(QDialog* form) {
    form->setWindowTitle(QStringLiteral("Info"));
    InfoPanel p;
    p.logoLabel = makeLabel("logoLabel", QString(), form);
    p.logoLabel->setPixmap(tezLogo(64));
    p.title = makeLabel("LabelTitle", PROGRAM_TITLE, form);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(21);
    titleFont.setBold(true);
    p.title->setFont(titleFont);
    p.maker = makeLabel("LabelMaker", MAKER_NAME, form);
    // Starts from the label's own font, so that only the weight changes.
    QFont makerFont = p.maker->font();
    makerFont.setBold(true);
    p.maker->setFont(makerFont);
    p.maker->setStyleSheet(QStringLiteral("color: palette(link)"));
    p.versionLabel = makeLabel("versionLabel", QString(), form);
    p.notice1 = makeLabel("notice1Label", NOTICE_LINE1, form);
    p.notice2 = makeLabel("notice2Label", NOTICE_LINE2, form);

    p.layout = new QGridLayout(form);
    // The logo spans rows 0 to 2, beside title, maker and version; row 3 holds nothing.
    p.layout->addWidget(p.logoLabel, 0, 0, 3, 1, Qt::AlignTop);
    p.layout->addWidget(p.title, 0, 1);
    p.layout->addWidget(p.maker, 1, 1);
    p.layout->addWidget(p.versionLabel, 2, 1);
    p.layout->addWidget(p.notice1, 4, 0, 1, 2);
    p.layout->addWidget(p.notice2, 5, 0, 1, 2);
    // Row 6 is the about window's button row; spare height goes below it.
    p.layout->setRowStretch(7, 1);
    return p;
}
