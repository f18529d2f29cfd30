/*
 * Helpers that mark panel widgets with properties and give them size rules for the layouts.
 */
#include "panelparts.h"

#include <QFrame>
#include <QLabel>
#include <QSizePolicy>

void setUpPanel(QFrame* panel, const char* name) {
    panel->setObjectName(name);
    panel->setProperty("panel", true);
}

QLabel* makePanelLabel(const QString& text, QWidget* parent, const char* kind) {
    auto* l = new QLabel(text, parent);
    if (kind)
        l->setProperty(kind, true);
    return l;
}

void keepPlaceWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

PanelButton::PanelButton(const QString& text, QSize designed, QWidget* parent)
    : QPushButton(text, parent), designed_(designed) {}

// The larger value wins in each dimension: a 95x22 hint with an 80x25 design gives 95x25.
QSize PanelButton::sizeHint() const {
    return QPushButton::sizeHint().expandedTo(designed_);
}

// Follows sizeHint(), so a layout does not squeeze the button below it.
QSize PanelButton::minimumSizeHint() const {
    return sizeHint();
}
