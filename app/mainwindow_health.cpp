// The main window's status bar (what the link does, notes, the GPIB
// diagnostics behind a click) and grey values while nothing refreshes them.
// What the link does is the controller's to say.
#include "mainwindow.h"

#include "controlspanel.h"
#include "guard.h"
#include "measurespanel.h"
#include "setpointspanel.h"
#include "terminalwindow.h"
#include "wavepanel.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

void MainWindow::setUpLinkHealth() {
    linkStatusButton = new QToolButton(this);
    linkStatusButton->setObjectName("linkStatusButton");
    linkStatusButton->setAutoRaise(true);
    linkStatusButton->setToolTip("Click for the GPIB diagnostics");
    statusBar()->setObjectName("statusBar");
    // A script that holds the polling says so beside what the link does.
    pollingHeldLabel = new QLabel(this);
    pollingHeldLabel->setObjectName("pollingHeldLabel");
    pollingHeldLabel->hide();
    statusBar()->addPermanentWidget(pollingHeldLabel);
    connect(&model_, &SourceModel::pollingHolderChanged, this, [this] { showPollingHolder(); });
    statusBar()->addPermanentWidget(linkStatusButton);
    connect(linkStatusButton, &QToolButton::clicked, this,
            guarded([this] { linkStatusClicked(); }));
}

namespace {

bool onlyDigitsDiffer(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(a[i].isDigit() && b[i].isDigit()))
            return false;
    return true;
}

} // namespace

void MainWindow::showLinkStatus(const QString& text) {
    // The text changes with the cycle time, mostly by a digit of the same
    // width: held at its size, the button repaints alone, without laying out
    // the status bar and the window again.
    // Measuring the text costs as much as painting it: a text that differs
    // from the one shown only in digits (as wide as each other) keeps the size.
    const bool sameWidth = onlyDigitsDiffer(linkStatusButton->text(), text);
    linkStatusButton->setText(text);
    if (sameWidth && linkStatusButton->minimumSize() == linkStatusButton->maximumSize())
        return;
    linkStatusButton->setFixedSize(linkStatusButton->sizeHint());
}

void MainWindow::showStatusNote(const QString& text) {
    statusBar()->showMessage(text, 10000);
}

void MainWindow::linkStatusClicked() {
    if (!terminal_)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName("diagnosticsDialog");
    dialog->setWindowTitle("GPIB diagnostics");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new QListWidget(dialog);
    list->setObjectName("diagnosticsList");
    for (int i = 0; i < terminal_->errBox->count(); ++i)
        list->addItem(terminal_->errBox->item(i)->text());
    list->scrollToBottom();
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(list);
    dialog->resize(520, 320);
    dialog->show();
}

void MainWindow::showValuesStale(bool stale) {
    measures_->showStale(stale);
    setpoints_->showStale(stale);
    wave_->showStale(stale);
    controls_->showStale(stale);
}
