// The terminal's log view: a window onto the transcript that paints only
// the rows it shows, straight from the ring, so neither the lines held nor
// the lines added make it slower or larger. It takes the new lines when told
// (sync), scrolling along while its last row is in sight and staying on its
// rows otherwise; the rows that come in are the only ones painted anew.
//
// A fixed-pitch font, so a row's characters sit in columns and a long line
// costs only what fits across. Rows are selected by the mouse (drag, shift +
// click); Ctrl+C and the context menu copy them.
//
// GUI thread only.
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>

class Transcript;
class TranscriptScrollBar;

class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TranscriptView(const Transcript& transcript, QWidget* parent = nullptr);

    // Takes the lines added and dropped since the last call.
    void sync();
    // After the transcript was cleared.
    void reset();
    // The rows the view has taken, joined by "\n".
    QString toPlainText() const;
    // The selected rows, joined by "\n" (empty when none).
    QString selectedText() const;
    void selectAll();
    void copy() const;
    // The number of the first row in sight, how many fit, and what row R
    // shows.
    int topRow() const;
    int visibleRows() const;
    QString rowText(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int rowCount() const;
    // The transcript's row R, or the line numbered N; -1: the dropped note.
    std::int64_t lineNumberOfRow(int row) const;
    int rowAt(int y) const;
    void updateScrollBars();

    const Transcript& transcript_;
    TranscriptScrollBar* bar_ = nullptr;
    // The end of the lines taken, and the lines dropped, at the last sync.
    std::int64_t syncedEnd_ = 0;
    std::int64_t syncedDropped_ = 0;
    // Scroll values set by sync and reset move no pixels of their own.
    bool syncing_ = false;
    int lineHeight_ = 1;
    int charWidth_ = 1;
    // Selected lines by number, both ends included; none while anchor < 0.
    std::int64_t selectionAnchor_ = -1;
    std::int64_t selectionEnd_ = -1;
};
