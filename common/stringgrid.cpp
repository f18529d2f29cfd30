/*
 * Turns table widget events and coordinates into those of a step table, where step rows count from
 * 1 and widget rows from 0. Mouse, wheel and typed-character events go to the window's hooks first
 * and then, unless the grid handles them itself, to the base class. The delegate builds the cell
 * editors and installs the grid as their event filter, so a key typed in an open editor meets the
 * same popup check and character hook as one typed in the grid. The pick lists decide which editor
 * a column gets.
 */
#include "stringgrid.h"

#include "guard.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

// Cell editors: the plain line editor, or a drop-down list for columns with
// a pick list. Every editor passes its keys through the grid first.
class GridItemDelegate : public QStyledItemDelegate {
public:
    // The grid is also the QObject parent, which deletes the delegate; setItemDelegate() does not
    // take ownership.
    explicit GridItemDelegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = nullptr;
        const QStringList entries = grid_->pickList(index.column());
        if (entries.isEmpty()) {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
            // The cell's own text is never cut by the editor's length limit.
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                line->setMaxLength(std::numeric_limits<int>::max());
        } else {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            // The grid decides about the wheel and Up/Down (see eventFilter).
            combo->setFocusPolicy(Qt::StrongFocus);
            // Filling an empty combo box makes its first entry current, so setEditorData() has to
            // set the index afterwards. That call does not write to the cell, because activated is
            // emitted for the user's choices and not for setCurrentIndex().
            combo->addItems(entries);
            // A choice is written at once; the editor stays open.
            connect(combo, &QComboBox::activated, this,
                    [this, combo] { emit const_cast<GridItemDelegate*>(this)->commitData(combo); });
            editor = combo;
        }
        if (editor)
            editor->installEventFilter(grid_);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The whole text must match, case included. Without a match findText() gives -1, which
            // leaves the box with no entry chosen, and setModelData() then writes nothing.
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(),
                                                   Qt::MatchFixedString | Qt::MatchCaseSensitive));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A cell whose text is not in the list keeps it until an entry
            // is chosen.
            if (combo->currentIndex() >= 0)
                model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        // Only what the operator changed goes back into the cell.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && !line->isModified())
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    StringGrid* grid_;
};

// At least one column is made, because column 0 must exist for the step numbers. The first number
// cells are added here, since a virtual call made during the base class's construction would not
// reach this class's newItem().
StringGrid::StringGrid(std::int32_t cols, std::int32_t rows, QWidget* parent)
    : CellGrid(std::max(cols, 1), rows, parent) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setItemDelegate(new GridItemDelegate(this));
    addNumberItems(0);
    setEditing(true);
}

QTableWidgetItem* StringGrid::newItem(std::int32_t col) const {
    auto* item = new QTableWidgetItem();
    if (col == 0) {
        // Setting this flag alone drops the selectable and editable flags that a new item has by
        // default.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette().button());
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

// Takes widget rows, not step rows. Cells that already have an item keep it, so a repeated call
// does no harm to their text.
void StringGrid::addNumberItems(std::int32_t firstWidgetRow) {
    for (std::int32_t widgetRow = firstWidgetRow; widgetRow < rowCount(); ++widgetRow)
        if (!item(widgetRow, 0))
            setItem(widgetRow, 0, newItem(0));
}

void StringGrid::setGridRowCount(std::int32_t value) {
    // The count is read before the change so that just the added rows are filled: going from 4 to
    // 6 widget rows fills rows 4 and 5. After shrinking, the loop has nothing to do.
    const std::int32_t old = rowCount();
    CellGrid::setGridRowCount(value);
    addNumberItems(old);
}

void StringGrid::mouseToCell(QPoint pos, std::int32_t& col, std::int32_t& row) const {
    const int widgetCol = columnAt(pos.x());
    const int widgetRow = rowAt(pos.y());
    if (widgetCol < 0 || widgetRow < 0) {
        col = -1;
        row = -1;
        return;
    }
    col = widgetCol;
    // Widget row 0 is step row 1, as the titles take row 0.
    row = widgetRow + 1;
}

std::int32_t StringGrid::topRow() const {
    // rowAt() gives -1 when no row lies at the top edge, for instance in an empty table; the
    // result is then 1.
    return std::max(rowAt(0), 0) + 1;
}

void StringGrid::setTopRow(std::int32_t value) {
    // With ScrollPerItem the scroll bar counts rows instead of pixels, so step row 1 is scroll
    // value 0. The scroll bar itself limits values outside its range.
    verticalScrollBar()->setValue(value - 1);
}

// Looks up the row at the last visible pixel and steps back one if that row is cut off. With rows
// 20 pixels high, a viewport of 110 and no scrolling, pixel 109 lies in widget row 5, which ends
// at 120; row 4 is the last whole one and step row 5 is returned. If the rows end above the bottom
// edge, the last row counts.
std::int32_t StringGrid::bottomRow() const {
    const int height = viewport()->height();
    int widgetRow = rowAt(height - 1);
    if (widgetRow < 0)
        widgetRow = rowCount() - 1;
    else if (rowViewportPosition(widgetRow) + rowHeight(widgetRow) > height)
        --widgetRow;
    return std::max(widgetRow + 1, topRow());
}

int StringGrid::verticalSide(QPoint pos) const {
    if (pos.y() < 0)
        return -1;
    return pos.y() >= viewport()->height() ? 1 : 0;
}

// Gives -1 when there is no current cell, while gridRow() gives 0 then.
std::int32_t StringGrid::col() const {
    return currentColumn();
}

std::int32_t StringGrid::gridRow() const {
    return currentRow() + 1;
}

void StringGrid::setCol(std::int32_t value) {
    if (value < 0 || value >= columnCount())
        return;
    // Without auto-scroll the view stays where it is (the wheel is about to
    // scroll it anyway).
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    // NoUpdate moves the current cell but leaves the selection alone. Without a current row, the
    // first one is used.
    selectionModel()->setCurrentIndex(model()->index(std::max(currentRow(), 0), value),
                                      QItemSelectionModel::NoUpdate);
    setAutoScroll(autoScroll);
}

// Rows outside the steps are ignored, the title row included, so moving up from row 1 or down from
// the last row has no effect. Without a current column it takes column 1, or column 0 if there is
// no other.
void StringGrid::setGridRow(std::int32_t value) {
    if (value < 1 || value >= gridRowCount())
        return;
    const int widgetCol = currentColumn() >= 0 ? currentColumn() : std::min(1, columnCount() - 1);
    selectionModel()->setCurrentIndex(model()->index(value - 1, widgetCol),
                                      QItemSelectionModel::NoUpdate);
}

// The corners may come in any order and may lie outside the table; they are sorted and then
// clamped. With 10 steps gridRowCount() is 11, so a bottom of 15 becomes step row 10, widget row
// 9.
void StringGrid::setGridSelection(std::int32_t left, std::int32_t top, std::int32_t right,
                                  std::int32_t bottom) {
    const auto clampCol = [this](std::int32_t c) { return std::clamp(c, 0, columnCount() - 1); };
    const auto clampRow = [this](std::int32_t r) {
        return std::clamp(r, 1, gridRowCount() - 1) - 1;
    };
    // Must come before the clamps are used: without steps the upper bound for rows would be below
    // the lower one, which std::clamp does not allow.
    if (rowCount() == 0)
        return;
    const QItemSelection range(
        model()->index(clampRow(std::min(top, bottom)), clampCol(std::min(left, right))),
        model()->index(clampRow(std::max(top, bottom)), clampCol(std::max(left, right))));
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

// The edit triggers are the stored state; there is no separate flag to keep in step with them.
bool StringGrid::editing() const {
    return editTriggers() != QAbstractItemView::NoEditTriggers;
}

void StringGrid::setEditing(bool value) {
    setEditTriggers(value ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// An empty list gives the column its line editor back, because createEditor() tests for that.
// Editors already open are not changed.
void StringGrid::setPickList(std::int32_t col, const QStringList& entries) {
    pickLists_.insert(col, entries);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    std::int32_t row = 0;
    // The press column is stored before the hook runs and stays until the next press, so
    // mouseMoveEvent() can tell where a drag began. A press outside the cells stores -1.
    mouseToCell(event->position().toPoint(), pressCol_, row);
    if (onMouseDown)
        tezGuard([&] { onMouseDown(*event); });
    // The base class does not see a right press, so it cannot move the current cell or change the
    // selection; that is left to the hook.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    if (onMouseMove)
        tezGuard([&] { onMouseMove(*event); });
    // A drag from the number column marks whole rows; the handler does the
    // selecting and scrolling there.
    if (pressCol_ == 0 && (event->buttons() & Qt::LeftButton))
        return;
    QTableWidget::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (onMouseUp)
        tezGuard([&] { onMouseUp(*event); });
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (popupMenu)
            popupMenu->popup(event->globalPosition().toPoint());
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

void StringGrid::wheelEvent(QWheelEvent* event) {
    const auto& hook = event->angleDelta().y() < 0 ? onMouseWheelDown : onMouseWheelUp;
    if (hook)
        tezGuard(hook);
    QTableWidget::wheelEvent(event);
}

bool StringGrid::isPopupKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

void StringGrid::popupAtCurrentCell() {
    if (!popupMenu)
        return;
    // Without a current cell the rectangle is invalid and the menu opens at the viewport's top
    // left corner.
    const QRect cell = visualRect(currentIndex());
    popupMenu->popup(viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint()));
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The mouse has its own way: the menu opens after the right release.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    popupAtCurrentCell();
    event->accept();
}

// Keys without exactly one character of text, such as the arrows, never reach the hook. A hook
// that turns ',' into '.' makes this return "."; if it leaves the character alone the result is
// null and the caller handles the original event.
QString StringGrid::translatedKeyText(const QKeyEvent& event) {
    if (!onKeyPress || event.text().size() != 1)
        return QString();
    QChar key = event.text().at(0);
    tezGuard([&] { onKeyPress(key); });
    return key == event.text().at(0) ? QString() : QString(key);
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    if (isPopupKey(*event)) {
        popupAtCurrentCell();
        event->accept();
        return;
    }
    const QString text = translatedKeyText(*event);
    if (text.isNull()) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    // Qt's key codes for Latin letters are those of the capitals, so a translated 'a' must carry
    // the code of 'A' while its text stays small. The event goes straight to the base class, so
    // the hook does not run twice here.
    QKeyEvent translated(QEvent::KeyPress, text.at(0).toUpper().unicode(), event->modifiers(), text,
                         event->isAutoRepeat());
    QTableWidget::keyPressEvent(&translated);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    auto* combo = qobject_cast<QComboBox*>(watched);
    // A pick list never changes its cell by the wheel: the grid scrolls.
    if (combo && event->type() == QEvent::Wheel) {
        // Events of the viewport arrive in the grid's own handlers, so the wheel hooks run for
        // this one as well.
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isPopupKey(*key)) {
            popupAtCurrentCell();
            return true;
        }
        // Up and Down move to the next row, as in every other column.
        if (combo && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            key->modifiers() == Qt::NoModifier) {
            // The grid takes these keys before the box can change its entry; at the first and last
            // step setGridRow() ignores the move.
            setGridRow(gridRow() + (key->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
        const QString text = translatedKeyText(*key);
        if (!text.isNull()) {
            QKeyEvent translated(QEvent::KeyPress, text.at(0).toUpper().unicode(), key->modifiers(),
                                 text, key->isAutoRepeat());
            // The new event passes through this filter again, so the hook must leave its own
            // results unchanged: ',' becomes '.', and '.' then comes back as it was and goes on to
            // the editor.
            QCoreApplication::sendEvent(watched, &translated);
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}
