/*
 * The installed reporter looks up the active window at each error, not at installation.
 */
#include "errorbox.h"

#include "guard.h"

#include <QApplication>
#include <QMessageBox>

void showErrorsInMessageBoxes() {
    setTezErrorReporter([](const QString& message) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                              message);
    });
}
