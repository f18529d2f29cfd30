#include "radiogroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent)
    : QGroupBox(Caption, Parent), FButtons(new QButtonGroup(this)) {
    auto* Layout = new QVBoxLayout(this);
    for (int I = 0; I < Items.size(); ++I) {
        auto* Button = new QRadioButton(Items[I], this);
        FButtons->addButton(Button, I);
        Layout->addWidget(Button);
    }
}

int TRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int Index) {
    if (QAbstractButton* Button = FButtons->button(Index)) {
        Button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; lift that to clear it.
    FButtons->setExclusive(false);
    for (QAbstractButton* Button : FButtons->buttons())
        Button->setChecked(false);
    FButtons->setExclusive(true);
}
