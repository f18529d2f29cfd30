// A captioned group of radio buttons with one item index, like the option
// groups of the terminal window.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    // Index of the checked item; -1 when none is checked.
    int itemIndex() const;
    // Checks item Index; an index outside the items unchecks them all.
    void setItemIndex(int index);

private:
    QButtonGroup* buttons_;
};
