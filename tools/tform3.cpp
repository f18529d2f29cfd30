/*
 * Builds a dialog of five caption and value rows with a Close button. The constructor leaves the
 * value labels empty; FormPaint fills them, and paintEvent runs it, so a changed identity string
 * shows at the next paint without any notification. Closing only hides the object, as no
 * delete-on-close attribute is set here.
 */
#include "tform3.h"

#include "guard.h"
#include "identity.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <array>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("Form3");
    setWindowTitle("Device Info");

    auto* Layout = new QGridLayout(this);
    // Each entry holds the address of a member pointer, so the loop below can set the member
    // itself.
    const std::array<std::pair<const char*, QLabel**>, 5> Rows = {{
        {"Manufacturer:", &Label6},
        {"Model:", &Label7},
        {"Serial #.:", &Label8},
        {"Revision:", &Label9},
        {"Options:", &Label10},
    }};
    // Room for a typical maker's name; a longer value widens the window.
    const int ValueWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("Korvan Zedededuro GmbH"));
    // Row also gives the object name: row 0 makes Label6, row 4 makes Label10, so the table must
    // keep that order. After the loop it is 5, the row of the Close button.
    int Row = 0;
    for (const auto& [Caption, Value] : Rows) {
        Layout->addWidget(new QLabel(Caption, this), Row, 0);
        *Value = new QLabel(this);
        (*Value)->setObjectName(QStringLiteral("Label%1").arg(Row + 6));
        (*Value)->setStyleSheet(QStringLiteral("color: blue"));
        (*Value)->setMinimumWidth(ValueWidth);
        Layout->addWidget(*Value, Row, 1);
        ++Row;
    }
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    Layout->addWidget(Button1, Row, 0, 1, 2, Qt::AlignRight);
    // Not resizable by the operator; sized by its content.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
}

TForm3::~TForm3() {
    if (Form3 == this)
        Form3 = nullptr;
}

void TForm3::paintEvent(QPaintEvent* Event) {
    TezGuard([this] { FormPaint(); });
    QDialog::paintEvent(Event);
}

void TForm3::FormPaint() {
    Label6->setText(MAN_STR);
    Label7->setText(MOD_STR);
    Label8->setText(SER_STR);
    Label9->setText(REV_STR);
    Label10->setText(OPT_STR);
}

void TForm3::Button1Click() {
    close();
}
