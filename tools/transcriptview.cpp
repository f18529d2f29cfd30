#include "transcriptview.h"

#include "transcript.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {
constexpr int MARGIN = 4;
} // namespace

// A scroll bar that repaints only when it looks different. Following a
// transcript of 100 000 rows moves its range with every line that comes,
// while the handle moves by a pixel every few hundred; the style paints the
// bar through a pool of threads whose wake-ups cost more than the rows.
class TranscriptScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // While held, changes are only looked at when released: a range that
    // grows and the value that follows it pass through a look of their own.
    void hold() { held_ = true; }
    void release() {
        held_ = false;
        if (!(looks() == painted_))
            update();
    }

protected:
    void sliderChange(SliderChange change) override {
        if (change != SliderOrientationChange && (held_ || looks() == painted_))
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        painted_ = looks();
        QScrollBar::paintEvent(event);
    }

private:
    struct Looks {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Looks& other) const {
            return handle == other.handle && atStart == other.atStart && atEnd == other.atEnd;
        }
    };
    Looks looks() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    Looks painted_;
    bool held_ = false;
};

TranscriptView::TranscriptView(const Transcript& transcript, QWidget* parent)
    : QAbstractScrollArea(parent), transcript_(transcript) {
    bar_ = new TranscriptScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(bar_);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lineHeight_ = std::max(1, fontMetrics().lineSpacing());
    charWidth_ = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

int TranscriptView::rowCount() const {
    const std::int64_t lines =
        std::min(transcript_.endNumber(), syncedEnd_) - transcript_.firstNumber();
    return static_cast<int>(std::max<std::int64_t>(lines, 0)) +
           (transcript_.hasDroppedNote() ? 1 : 0);
}

std::int64_t TranscriptView::lineNumberOfRow(int row) const {
    if (transcript_.hasDroppedNote()) {
        if (row == 0)
            return -1;
        --row;
    }
    return transcript_.firstNumber() + row;
}

int TranscriptView::topRow() const {
    return verticalScrollBar()->value();
}

int TranscriptView::visibleRows() const {
    return std::max(1, viewport()->height() / lineHeight_);
}

QString TranscriptView::rowText(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    const std::int64_t n = lineNumberOfRow(row);
    return n < 0 ? transcript_.droppedNote() : transcript_.line(n);
}

int TranscriptView::rowAt(int y) const {
    return topRow() + (y < 0 ? -1 - (-y - 1) / lineHeight_ : y / lineHeight_);
}

void TranscriptView::updateScrollBars() {
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, rowCount() - visibleRows()));
    v->setPageStep(visibleRows());
    QScrollBar* h = horizontalScrollBar();
    const qint64 width = static_cast<qint64>(transcript_.longestLine()) * charWidth_ + 2 * MARGIN;
    h->setRange(0, static_cast<int>(std::clamp<qint64>(width - viewport()->width(), 0, 1 << 30)));
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth_);
}

void TranscriptView::sync() {
    QScrollBar* v = verticalScrollBar();
    const bool followed = v->value() >= v->maximum();
    // The line at the top before, by the rows as they were at the last sync.
    const int oldTop = v->value();
    const std::int64_t oldTopLine = syncedDropped_ > 0
                                        ? (oldTop == 0 ? -1 : syncedDropped_ + oldTop - 1)
                                        : syncedDropped_ + oldTop;
    const bool noteChanged = syncedDropped_ != transcript_.droppedLines();
    const std::int64_t oldEnd = syncedEnd_;
    syncedEnd_ = transcript_.endNumber();
    syncedDropped_ = transcript_.droppedLines();
    {
        // The rows move by what came and went, not by the change of the
        // scroll value: that is worked out below.
        const QScopedValueRollback<bool> syncing(syncing_, true);
        bar_->hold();
        updateScrollBars();
        if (followed) {
            v->setValue(v->maximum());
        } else {
            const int note = transcript_.hasDroppedNote() ? 1 : 0;
            const std::int64_t row = oldTopLine < transcript_.firstNumber()
                                         ? 0
                                         : oldTopLine - transcript_.firstNumber() + note;
            v->setValue(static_cast<int>(std::min<std::int64_t>(row, v->maximum())));
        }
        bar_->release();
    }
    const std::int64_t newTopLine = lineNumberOfRow(v->value());
    const int shown = visibleRows() + 1;
    if (oldTopLine < 0 || newTopLine < 0) {
        viewport()->update();
        return;
    }
    const std::int64_t shift = newTopLine - oldTopLine;
    if (shift < 0 || shift >= shown) {
        viewport()->update();
        return;
    }
    // Rows already painted move up; the rows that came in are painted (the
    // blank below the last row moved up with it, so they start above the
    // strip the scroll uncovered).
    if (shift > 0)
        viewport()->scroll(0, -static_cast<int>(shift) * lineHeight_);
    if (oldEnd >= transcript_.firstNumber()) {
        const int note = transcript_.hasDroppedNote() ? 1 : 0;
        const auto row = static_cast<int>(oldEnd - transcript_.firstNumber()) + note;
        const int y = std::max(0, (row - topRow()) * lineHeight_);
        if (y < viewport()->height())
            viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
    } else {
        viewport()->update();
    }
    if (noteChanged && v->value() == 0)
        viewport()->update(0, 0, viewport()->width(), lineHeight_);
}

void TranscriptView::reset() {
    syncedEnd_ = 0;
    syncedDropped_ = 0;
    selectionAnchor_ = selectionEnd_ = -1;
    {
        const QScopedValueRollback<bool> syncing(syncing_, true);
        updateScrollBars();
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }
    viewport()->update();
}

QString TranscriptView::toPlainText() const {
    return transcript_.text(syncedEnd_);
}

QString TranscriptView::selectedText() const {
    if (selectionAnchor_ < 0)
        return {};
    const std::int64_t from =
        std::max(std::min(selectionAnchor_, selectionEnd_), transcript_.firstNumber());
    const std::int64_t to = std::min(
        {std::max(selectionAnchor_, selectionEnd_) + 1, syncedEnd_, transcript_.endNumber()});
    QString text;
    for (std::int64_t n = from; n < to; ++n) {
        if (n > from)
            text += QLatin1Char('\n');
        text += transcript_.line(n);
    }
    return text;
}

void TranscriptView::selectAll() {
    selectionAnchor_ = transcript_.firstNumber();
    selectionEnd_ = std::min(syncedEnd_, transcript_.endNumber()) - 1;
    if (selectionEnd_ < selectionAnchor_)
        selectionAnchor_ = selectionEnd_ = -1;
    viewport()->update();
}

void TranscriptView::copy() const {
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TranscriptView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    const int rows = rowCount();
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(rows - 1, rowAt(area.bottom()));
    const int xOffset = horizontalScrollBar()->value();
    // Only the characters across the view are laid out.
    const int column = std::max(0, (xOffset - MARGIN) / charWidth_);
    const int columns = viewport()->width() / charWidth_ + 2;
    const int ascent = fontMetrics().ascent();
    const std::int64_t selFrom = std::min(selectionAnchor_, selectionEnd_);
    const std::int64_t selTo = std::max(selectionAnchor_, selectionEnd_);
    for (int r = first; r <= last; ++r) {
        const int y = (r - topRow()) * lineHeight_;
        const std::int64_t n = lineNumberOfRow(r);
        const bool selected = selectionAnchor_ >= 0 && n >= selFrom && n <= selTo;
        if (selected) {
            painter.fillRect(QRect(0, y, viewport()->width(), lineHeight_),
                             palette().color(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(n < 0 ? QPalette::PlaceholderText : QPalette::Text));
        }
        const QString text = rowText(r);
        if (text.size() > column)
            painter.drawText(MARGIN + column * charWidth_ - xOffset, y + ascent,
                             text.mid(column, columns));
    }
}

void TranscriptView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar* v = verticalScrollBar();
    const bool followed = v->value() >= v->maximum();
    updateScrollBars();
    if (followed)
        v->setValue(v->maximum());
}

void TranscriptView::scrollContentsBy(int dx, int dy) {
    if (!syncing_)
        viewport()->scroll(dx, dy * lineHeight_);
}

void TranscriptView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int row = rowAt(event->pos().y());
    const std::int64_t n = row >= 0 && row < rowCount() ? lineNumberOfRow(row) : -1;
    if (n < 0) {
        selectionAnchor_ = selectionEnd_ = -1;
    } else if ((event->modifiers() & Qt::ShiftModifier) && selectionAnchor_ >= 0) {
        selectionEnd_ = n;
    } else {
        selectionAnchor_ = selectionEnd_ = n;
    }
    viewport()->update();
}

void TranscriptView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || selectionAnchor_ < 0)
        return;
    const int y = event->pos().y();
    // Dragged past an edge: the rows scroll along.
    if (y < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int row = std::clamp(rowAt(y), 0, std::max(0, rowCount() - 1));
    const std::int64_t n = lineNumberOfRow(row);
    if (n >= 0 && n != selectionEnd_) {
        selectionEnd_ = n;
        viewport()->update();
    }
}

void TranscriptView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, [this] { copy(); });
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selectionAnchor_ >= 0);
    QAction* allAction =
        menu.addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    allAction->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}
