#include "windowsignals.h"

#include "guard.h"
#include "mainwindow.h"
#include "testwindow.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

void endWindowsBySignal(MainWindow& window, const QString& reason) {
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    // The test window first: its run makes the source safe while the link
    // is still there.
    for (const QPointer<QDialog>& dialog : dialogs)
        if (auto* test = qobject_cast<TestWindow*>(dialog.data()))
            test->endBySignal(reason);
    // Hidden rather than done: done() would ask about unsaved work, and
    // nobody is there to answer. Their modal loops end with the program's.
    for (const QPointer<QDialog>& dialog : dialogs)
        if (dialog)
            dialog->hide();
    tezGuard([&window] { window.quitClicked(); });
    QCoreApplication::exit(0);
}
