/*
 * Asks the operator for one value in a modal dialog that keeps the proposal and the answer in the
 * same member. The constructor stores the proposal and shows it, OK or Enter replaces it with the
 * field's text, and askForValue returns whatever it holds once the dialog has ended.
 */
#include "variableprompt.h"

#include "guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int KEY_ENTER = 13;

} // namespace

// The strings are stored before the body runs, so showProposal at its end finds both them and the
// widgets ready.
VariablePromptDialog::VariablePromptDialog(const QString& proposed, const QString& prompt,
                                           QWidget* parent)
    : QDialog(parent), value_(proposed), prompt_(prompt) {
    setObjectName("variablePromptDialog");
    setWindowTitle("SetVar");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(230, 118);
    setFont(QFont(QStringLiteral("Tahoma")));

    promptLabel = new QLabel(this);
    promptLabel->setObjectName("promptLabel");
    promptLabel->setGeometry(8, 8, 214, 20);
    valueEdit = new QLineEdit(this);
    valueEdit->setObjectName("valueEdit");
    valueEdit->setGeometry(8, 36, 81, 24);
    valueEdit->installEventFilter(this);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(8, 80, 75, 28);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName("closeButton");
    closeButton->setGeometry(147, 80, 75, 28);
    for (QPushButton* button : {okButton, closeButton})
        button->setAutoDefault(false);

    connect(okButton, &QPushButton::clicked, this, guarded([this] { okClicked(); }));
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { closeClicked(); }));
    tezGuard([this] { showProposal(); });
}

void VariablePromptDialog::showProposal() {
    valueEdit->setText(value_);
    promptLabel->setText(prompt_);
}

void VariablePromptDialog::okClicked() {
    value_ = valueEdit->text();
    accept();
}

// Leaves value_ untouched, so an edited but unconfirmed text is dropped and the proposal is
// returned.
void VariablePromptDialog::closeClicked() {
    reject();
}

void VariablePromptDialog::valueKeyDown(int key) {
    if (key == KEY_ENTER)
        okClicked();
}

bool VariablePromptDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == valueEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tezGuard([this] { valueKeyDown(KEY_ENTER); });
            // Consumes the key here; otherwise the line edit would handle it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString askForValue(const QString& proposed, const QString& prompt) {
    VariablePromptDialog dialog(proposed, prompt);
    // Centres the dialog on the active window: its own centre is (114, 58) at 230 by 118, so a
    // window centred at (500, 400) puts it at (386, 342).
    if (QWidget* main = QApplication::activeWindow())
        dialog.move(main->geometry().center() - dialog.rect().center());
    dialog.exec();
    // value() refers to a member of the local dialog; returning by value copies the string before
    // the dialog is destroyed.
    return dialog.value();
}
