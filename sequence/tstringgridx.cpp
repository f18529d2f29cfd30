/*
 * Drives an editable table whose callers count rows from 1, because row 0 is the title row kept in
 * the header; the conversions here add or subtract one on the way to the widget's own rows. Mouse,
 * wheel and key events go first to the matching hook, if set, under TezGuard, and then mostly on
 * to QTableWidget. The delegate builds the cell editors and installs the grid as their event
 * filter, so characters typed in an open editor reach the same OnKeyPress hook as those typed on
 * the grid itself. The column remembered at a mouse press decides how the following drag is
 * handled.
 */
#include "tstringgridx.h"

#include "guard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <vector>

// Cell editors: the plain line editor, or a drop-down list for columns with
// a pick list. Every editor passes its keys through the grid first.
class TGridItemDelegate : public QStyledItemDelegate {
public:
    explicit TGridItemDelegate(TStringGridX* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        QWidget* Editor = nullptr;
        const QStringList Entries = FGrid->PickList(Index.column());
        if (Entries.isEmpty()) {
            Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        } else {
            auto* Combo = new QComboBox(Parent);
            Combo->setEditable(false);
            Combo->addItems(Entries);
            // A choice is written at once; the editor stays open.
            connect(Combo, &QComboBox::activated, this, [this, Combo] {
                // createEditor is const but the signal is not, hence the cast. The emit makes the
                // view call setModelData for this combo box.
                emit const_cast<TGridItemDelegate*>(this)->commitData(Combo);
            });
            Editor = Combo;
        }
        // While an editor has the focus its keys go to it and not to keyPressEvent, so the grid
        // has to watch them through eventFilter.
        if (Editor)
            Editor->installEventFilter(FGrid);
        return Editor;
    }

    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        if (auto* Combo = qobject_cast<QComboBox*>(Editor)) {
            // findText gives -1 for a text that is not an entry, which leaves the box without a
            // choice; setModelData relies on that to keep the cell as it is.
            Combo->setCurrentIndex(Combo->findText(Index.data(Qt::EditRole).toString(),
                                                   Qt::MatchFixedString | Qt::MatchCaseSensitive));
            return;
        }
        QStyledItemDelegate::setEditorData(Editor, Index);
    }

    void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                      const QModelIndex& Index) const override {
        if (auto* Combo = qobject_cast<QComboBox*>(Editor)) {
            // A cell whose text is not in the list keeps it until an entry
            // is chosen.
            if (Combo->currentIndex() >= 0)
                Model->setData(Index, Combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(Editor, Model, Index);
    }

private:
    TStringGridX* FGrid;
};

TStringGridX::TStringGridX(std::int32_t Cols, std::int32_t Rows, QWidget* Parent)
    : TCellGrid(std::max(Cols, 1), Rows, Parent) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setItemDelegate(new TGridItemDelegate(this));
    // Virtual calls made while the base constructor runs do not reach this class's NewItem, so the
    // number cells of the initial rows are made here.
    AddNumberItems(0);
    SetEditing(true);
}

// The item has no owner until setItem hands it to the table.
QTableWidgetItem* TStringGridX::NewItem(std::int32_t ACol) const {
    auto* Item = new QTableWidgetItem();
    if (ACol == 0) {
        Item->setFlags(Qt::ItemIsEnabled);
        Item->setBackground(palette().button());
        Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return Item;
}

// Rows that already have an item in column 0 are skipped, since setItem would replace it and lose
// its number.
void TStringGridX::AddNumberItems(std::int32_t FirstWidgetRow) {
    for (std::int32_t WidgetRow = FirstWidgetRow; WidgetRow < rowCount(); ++WidgetRow)
        if (!item(WidgetRow, 0))
            setItem(WidgetRow, 0, NewItem(0));
}

void TStringGridX::SetRowCount(std::int32_t Value) {
    const std::int32_t Old = rowCount();
    TCellGrid::SetRowCount(Value);
    // Going from 10 to 12 widget rows visits rows 10 and 11; after shrinking, the loop does not
    // run.
    AddNumberItems(Old);
}

void TStringGridX::MouseToCell(QPoint Pos, std::int32_t& ACol, std::int32_t& ARow) const {
    const int WidgetCol = columnAt(Pos.x());
    const int WidgetRow = rowAt(Pos.y());
    if (WidgetCol < 0 || WidgetRow < 0) {
        ACol = -1;
        ARow = -1;
        return;
    }
    ACol = WidgetCol;
    ARow = WidgetRow + 1;
}

std::int32_t TStringGridX::TopRow() const {
    // rowAt gives -1 when there is no row at the top edge; the result is then 1.
    return std::max(rowAt(0), 0) + 1;
}

void TStringGridX::SetTopRow(std::int32_t Value) {
    // The bar counts in rows only because the constructor chose ScrollPerItem; with pixel
    // scrolling this value would mean pixels.
    verticalScrollBar()->setValue(Value - 1);
}

std::int32_t TStringGridX::Col() const {
    return currentColumn();
}

std::int32_t TStringGridX::Row() const {
    return currentRow() + 1;
}

void TStringGridX::SetCol(std::int32_t Value) {
    if (Value < 0 || Value >= columnCount())
        return;
    // Without auto-scroll the view stays where it is (the wheel is about to
    // scroll it anyway).
    const bool AutoScroll = hasAutoScroll();
    setAutoScroll(false);
    // NoUpdate moves the current cell without changing the marked block. With no current cell the
    // first step row is used.
    selectionModel()->setCurrentIndex(model()->index(std::max(currentRow(), 0), Value),
                                      QItemSelectionModel::NoUpdate);
    setAutoScroll(AutoScroll);
}

void TStringGridX::SetRow(std::int32_t Value) {
    if (Value < 1 || Value >= RowCount())
        return;
    // With no current cell, column 1 is taken, the first after the step numbers, or column 0 if
    // the grid has no other.
    const int WidgetCol = currentColumn() >= 0 ? currentColumn() : std::min(1, columnCount() - 1);
    selectionModel()->setCurrentIndex(model()->index(Value - 1, WidgetCol),
                                      QItemSelectionModel::NoUpdate);
}

void TStringGridX::SetSelection(std::int32_t Left, std::int32_t Top, std::int32_t Right,
                                std::int32_t Bottom) {
    const auto ClampCol = [this](std::int32_t C) { return std::clamp(C, 0, columnCount() - 1); };
    // Clamps in grid rows, then shifts to widget rows: with a RowCount() of 51, row 0 becomes
    // widget row 0 and row 60 becomes 49.
    const auto ClampRow = [this](std::int32_t R) { return std::clamp(R, 1, RowCount() - 1) - 1; };
    // Without step rows there is nothing to select, and std::clamp must not be called with an
    // upper bound below the lower one.
    if (rowCount() == 0)
        return;
    // The corners may come in any order, so a block dragged upwards works as well.
    const QItemSelection Range(
        model()->index(ClampRow(std::min(Top, Bottom)), ClampCol(std::min(Left, Right))),
        model()->index(ClampRow(std::max(Top, Bottom)), ClampCol(std::max(Left, Right))));
    selectionModel()->select(Range, QItemSelectionModel::ClearAndSelect);
}

bool TStringGridX::Editing() const {
    return editTriggers() != QAbstractItemView::NoEditTriggers;
}

void TStringGridX::SetEditing(bool Value) {
    setEditTriggers(Value ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TStringGridX::SetPickList(std::int32_t ACol, const QStringList& Entries) {
    FPickLists.insert(ACol, Entries);
}

void TStringGridX::mousePressEvent(QMouseEvent* Event) {
    std::int32_t Row = 0;
    MouseToCell(Event->position().toPoint(), FPressCol, Row);
    if (OnMouseDown)
        TezGuard([&] { OnMouseDown(*Event); });
    // The base class would move the current cell and the selection on a right press, and the
    // marked block would be lost before the popup menu opens.
    if (Event->button() == Qt::RightButton) {
        Event->accept();
        return;
    }
    QTableWidget::mousePressEvent(Event);
}

void TStringGridX::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouseMove)
        TezGuard([&] { OnMouseMove(*Event); });
    // A drag from the number column marks whole rows; the handler does the
    // selecting and scrolling there.
    if (FPressCol == 0 && (Event->buttons() & Qt::LeftButton))
        return;
    QTableWidget::mouseMoveEvent(Event);
}

void TStringGridX::mouseReleaseEvent(QMouseEvent* Event) {
    if (OnMouseUp)
        TezGuard([&] { OnMouseUp(*Event); });
    if (Event->button() == Qt::RightButton) {
        Event->accept();
        if (PopupMenu)
            PopupMenu->popup(Event->globalPosition().toPoint());
        return;
    }
    QTableWidget::mouseReleaseEvent(Event);
}

void TStringGridX::wheelEvent(QWheelEvent* Event) {
    const auto& Hook = Event->angleDelta().y() < 0 ? OnMouseWheelDown : OnMouseWheelUp;
    if (Hook)
        TezGuard(Hook);
    QTableWidget::wheelEvent(Event);
}

// Keys without exactly one character of text, such as the arrows, never reach the hook. If the
// hook turns ',' into '.', the result is "."; if it leaves ',' alone, the result is null. A Key
// set to zero counts as a change, since a string holding one zero character is not null.
QString TStringGridX::TranslatedKeyText(const QKeyEvent& Event) {
    if (!OnKeyPress || Event.text().size() != 1)
        return QString();
    QChar Key = Event.text().at(0);
    TezGuard([&] { OnKeyPress(Key); });
    return Key == Event.text().at(0) ? QString() : QString(Key);
}

void TStringGridX::keyPressEvent(QKeyEvent* Event) {
    const QString Text = TranslatedKeyText(*Event);
    if (Text.isNull()) {
        QTableWidget::keyPressEvent(Event);
        return;
    }
    // Qt's key codes for Latin letters are the upper-case characters, so 'a' has to be sent as the
    // code of 'A'.
    QKeyEvent Translated(QEvent::KeyPress, Text.at(0).toUpper().unicode(), Event->modifiers(), Text,
                         Event->isAutoRepeat());
    QTableWidget::keyPressEvent(&Translated);
}

bool TStringGridX::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        const QString Text = TranslatedKeyText(*Key);
        if (!Text.isNull()) {
            QKeyEvent Translated(QEvent::KeyPress, Text.at(0).toUpper().unicode(), Key->modifiers(),
                                 Text, Key->isAutoRepeat());
            // sendEvent passes through this filter again, so OnKeyPress also sees the translated
            // character. The hook must leave its own result unchanged: ',' becomes '.', then '.'
            // stays and goes on to the editor. A hook that changed it each time would recurse
            // without end.
            QCoreApplication::sendEvent(Watched, &Translated);
            return true;
        }
    }
    return QTableWidget::eventFilter(Watched, Event);
}
