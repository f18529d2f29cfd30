// A captioned group of radio buttons with one item index, like the option
// groups of the terminal window.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent = nullptr);

    // Index of the checked item; -1 when none is checked.
    int ItemIndex() const;
    // Checks item Index; an index outside the items unchecks them all.
    void SetItemIndex(int Index);

private:
    QButtonGroup* FButtons;
};
