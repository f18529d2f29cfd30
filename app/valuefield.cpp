#include "valuefield.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>

QLineEdit* makeValueField(const QString& name, QWidget* parent, int pixelSize) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setProperty("valueField", true);
    setValueFieldPixelSize(e, pixelSize);
    // Also through the palette, so the colours hold without a style sheet.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    e->setPalette(p);
    return e;
}

namespace {
QFont valueFont(QFont f, int pixelSize) {
    f.setBold(true);
    f.setPixelSize(pixelSize);
    return f;
}
} // namespace

QSize valueFieldSize(const QFont& base, int pixelSize) {
    const QFontMetrics m(valueFont(base, pixelSize));
    return {m.horizontalAdvance(QStringLiteral("00000000")) + pixelSize,
            m.height() + pixelSize / 2};
}

void setValueFieldPixelSize(QLineEdit* field, int pixelSize) {
    field->setFixedSize(valueFieldSize(field->font(), pixelSize));
    field->setFont(valueFont(field->font(), pixelSize));
}

void showValueFieldText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

namespace {
// Fields marked stale and not marked fresh since. Every measured answer
// marks its field fresh; while none is stale that costs no property lookup.
// (A stale field deleted keeps the count up: only the shortcut is lost.)
int staleFields = 0;
} // namespace

void showValueFieldStale(QLineEdit* field, bool stale) {
    if (!stale && staleFields == 0)
        return;
    if (field->property("stale").toBool() == stale)
        return;
    staleFields += stale ? 1 : -1;
    field->setProperty("stale", stale);
    QPalette p = field->palette();
    p.setColor(QPalette::Text, stale ? QColor(Qt::gray) : QColor(Qt::white));
    field->setPalette(p);
    // A style sheet that selects on the property needs the field restyled.
    field->style()->unpolish(field);
    field->style()->polish(field);
}
