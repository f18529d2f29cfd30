#include "valuefield.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>

QLineEdit* MakeValueField(const char* Name, QWidget* Parent, int PixelSize) {
    auto* E = new QLineEdit(Parent);
    E->setObjectName(Name);
    E->setProperty("valueField", true);
    QFont F = E->font();
    F.setBold(true);
    F.setPixelSize(PixelSize);
    E->setFont(F);
    // Also through the palette, so the colours hold without a style sheet.
    QPalette P = E->palette();
    P.setColor(QPalette::Base, Qt::black);
    P.setColor(QPalette::Text, Qt::white);
    E->setPalette(P);
    const QFontMetrics M(F);
    E->setFixedWidth(M.horizontalAdvance(QStringLiteral("00000000")) + PixelSize);
    E->setFixedHeight(M.height() + PixelSize / 2);
    return E;
}
