#include "windowplace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

// Right and bottom go first so that left and top win when the frame is too large. With an area
// from x = 0 to 1919, a frame 2000 wide at x = 100 moves to -80, then to 0.
QRect keptInside(QRect frame, const QRect& area) {
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

QSize shrunkInto(QSize size, QSize minimum, const QRect& area, QSize frame) {
    const QSize room = area.size() - frame;
    // The minimum is applied last and so wins over the room. An area of 1920 x 1040 less a 16 x 40
    // frame leaves 1904 x 1000: a window of 800 x 1200 becomes 800 x 1000, or 800 x 1100 if that
    // is its minimum height.
    return size.boundedTo(room).expandedTo(minimum);
}

namespace {

// The frame the window manager adds; before it has framed the window, an
// allowance for a typical title bar and border.
QSize frameAllowance(const QWidget* window) {
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    return frame.height() > 0 ? frame : QSize(16, 40);
}

// A window larger than the free area shrinks to it, never below its minimum.
void shrinkInto(QWidget* window, const QRect& area) {
    // A layout with SetNoConstraint does not hold the window to its content, so only the explicit
    // minimum counts there; otherwise the minimum size hint counts too.
    const QSize minimum = window->minimumSize().expandedTo(
        window->layout() && window->layout()->sizeConstraint() == QLayout::SetNoConstraint
            ? window->minimumSize()
            : window->minimumSizeHint());
    const QSize size = shrunkInto(window->size(), minimum, area, frameAllowance(window));
    if (size != window->size())
        window->resize(size);
}

} // namespace

void keepInsideScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    shrinkInto(window, screen->availableGeometry());
    // Moved only when it must, and by the client area: move() places the
    // frame, which is not known before the window is shown, so moving a
    // window to where it already is would push it down by its title bar at
    // every opening.
    const QRect frame = window->frameGeometry();
    const QPoint shift = keptInside(frame, screen->availableGeometry()).topLeft() - frame.topLeft();
    if (!shift.isNull())
        window->setGeometry(window->geometry().translated(shift));
}

void centerOnMainWindow(QWidget* window) {
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget* w : topLevels) {
        if (w != window && w->isVisible() && qobject_cast<QMainWindow*>(w)) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(w->frameGeometry().center());
            window->move(frame.topLeft());
            break;
        }
    }
    // Also runs when no main window was found.
    keepInsideScreen(window);
}

void placeOnParent(QWidget* window) {
    QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!parent || !parent->isVisible())
        return;
    // Without an explicit size, Qt would adjust the window only when showing it, after the
    // centring below.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QScreen* screen = parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    shrinkInto(window, screen->availableGeometry());
    QRect frame = window->frameGeometry();
    if (!window->isVisible()) {
        const QRect outer = parent->frameGeometry();
        const QRect inner = parent->geometry();
        // Adds the parent's borders to the bare rectangle. If they are 8 left, right and bottom
        // and 31 on top, 400 x 300 becomes 416 x 339.
        frame.adjust(outer.left() - inner.left(), outer.top() - inner.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    frame.moveCenter(parent->frameGeometry().center());
    window->move(keptInside(frame, screen->availableGeometry()).topLeft());
}

void keepAboveStayOnTopWindows(QWidget* window) {
    const auto topLevels = QApplication::topLevelWidgets();
    for (const QWidget* w : topLevels)
        if (w != window && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Changing the flag hides a window already on screen, hence the call before showing.
            window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
}
