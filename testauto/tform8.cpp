/*
 * Asks the operator for one value in a small modal dialog and carries it through two global
 * strings. MSG_SET_VAR fills both strings before it constructs the dialog, because the constructor
 * copies them into the widgets. OK or Enter writes the field back to TEMP_STR, which is returned
 * once the dialog has ended.
 */
#include "tform8.h"

#include "guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QString TEMP_STR;
QString TEMP_COMMENT_STR;
TForm8* Form8 = nullptr;

namespace {

constexpr int KEY_ENTER = 13;

} // namespace

TForm8::TForm8(QWidget* Parent) : QDialog(Parent) {
    setObjectName("Form8");
    setWindowTitle("SetVar");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(230, 118);
    setFont(QFont(QStringLiteral("Tahoma")));

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(8, 8, 214, 20);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(8, 36, 81, 24);
    Edit1->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(8, 80, 75, 28);
    Button2 = new QPushButton(QStringLiteral("Close"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(147, 80, 75, 28);
    // Dialog buttons are auto-default in Qt, so without this Enter could also press one of them.
    for (QPushButton* Button : {Button1, Button2})
        Button->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    TezGuard([this] { FormCreate(); });
}

void TForm8::FormCreate() {
    Edit1->setText(TEMP_STR);
    Label1->setText(TEMP_COMMENT_STR);
}

// The one handler that changes TEMP_STR; an emptied field is accepted as an empty answer.
void TForm8::Button1Click() {
    TEMP_STR = Edit1->text();
    accept();
}

void TForm8::Button2Click() {
    reject();
}

void TForm8::Edit1KeyDown(int Key) {
    if (Key == KEY_ENTER)
        Button1Click();
}

bool TForm8::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit1 && Event->type() == QEvent::KeyPress) {
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        // Main and keypad Enter are separate Qt keys; both confirm. Returning true keeps the key
        // from the line edit.
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            TezGuard([this] { Edit1KeyDown(KEY_ENTER); });
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

QString MSG_SET_VAR(const QString& STR_IN, const QString& STR_IN1) {
    TEMP_STR = STR_IN;
    TEMP_COMMENT_STR = STR_IN1;
    if (!Form8)
        Form8 = new TForm8;
    // With no active window the position is left to the default placement.
    if (QWidget* Main = QApplication::activeWindow())
        Form8->move(Main->geometry().center() - Form8->rect().center());
    Form8->exec();
    // Deleting the dialog makes the next question build a new one, which reads the strings afresh.
    delete Form8;
    Form8 = nullptr;
    return TEMP_STR;
}
