#include "windowplace.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

void CenterOnMainWindow(QWidget* Window) {
    const auto TopLevels = QApplication::topLevelWidgets();
    for (QWidget* W : TopLevels) {
        if (W != Window && W->isVisible() && qobject_cast<QMainWindow*>(W)) {
            QRect Frame = Window->frameGeometry();
            Frame.moveCenter(W->frameGeometry().center());
            Window->move(Frame.topLeft());
            return;
        }
    }
}
