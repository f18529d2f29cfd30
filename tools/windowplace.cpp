#include "windowplace.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

void centerOnMainWindow(QWidget* window) {
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget* w : topLevels) {
        if (w != window && w->isVisible() && qobject_cast<QMainWindow*>(w)) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(w->frameGeometry().center());
            window->move(frame.topLeft());
            return;
        }
    }
}
