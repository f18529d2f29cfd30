#include "valuefield.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>

QLineEdit* makeValueField(const QString& name, QWidget* parent, int pixelSize) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setProperty("valueField", true);
    QFont f = e->font();
    f.setBold(true);
    f.setPixelSize(pixelSize);
    e->setFont(f);
    // Also through the palette, so the colours hold without a style sheet.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    e->setPalette(p);
    const QFontMetrics m(f);
    e->setFixedWidth(m.horizontalAdvance(QStringLiteral("00000000")) + pixelSize);
    e->setFixedHeight(m.height() + pixelSize / 2);
    return e;
}
