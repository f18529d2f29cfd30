// Placing the program's windows.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Frame moved, not resized, so that it lies inside Area; a frame larger than
// Area keeps its top left corner inside it.
QRect keptInside(QRect frame, const QRect& area);

// Moves Window so that it is centred on the program's main window (the
// visible top-level main window), or leaves it where it is without one; in
// either case it is kept inside its screen's free area.
void centerOnMainWindow(QWidget* window);

// Size bounded to Area less the window frame, but not below Minimum.
QSize shrunkInto(QSize size, QSize minimum, const QRect& area, QSize frame);

// Shrinks Window to the free area (without task bars) of its screen where it
// is larger, never below its minimum, and moves it inside.
void keepInsideScreen(QWidget* window);

// Places a window that is about to be shown centred on its parent window,
// inside the free area of the parent's screen. Until the window is shown its
// frame is not known; the parent's frame stands in for it.
void placeOnParent(QWidget* window);

// A window about to be shown modally while a stay-on-top window (the
// terminal) is visible joins that layer, so the window manager never puts it
// behind the window whose buttons it blocks. Call before showing it.
void keepAboveStayOnTopWindows(QWidget* window);
