/*
 * Offers buttons that store or recall a numbered state. The three click handlers differ only in
 * the action they pass to Send, which combines it with the text of Edit3 and hands the command on.
 * The constructor ends with FormCreate, which disables the controls, so nothing can be sent until
 * other code enables them.
 */
#include "tform9.h"

#include "guard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* Parent) : QDialog(Parent) {
    setObjectName("Form9");
    setWindowTitle("State");
    setFont(QFont(QStringLiteral("Tahoma"), 14));
    resize(304, 336);

    Label16 = new QLabel("State Nr.:", this);
    Label16->setObjectName("Label16");
    Edit3 = new QLineEdit("0", this);
    Edit3->setObjectName("Edit3");
    Button4 = new QPushButton("SAV State", this);
    Button4->setObjectName("Button4");
    Button1 = new QPushButton("RCL State", this);
    Button1->setObjectName("Button1");
    Button18 = new QPushButton("RCL State 0", this);
    Button18->setObjectName("Button18");

    auto* Layout = new QGridLayout(this);
    Layout->addWidget(Label16, 0, 0);
    Layout->addWidget(Edit3, 0, 1);
    Layout->addWidget(Button4, 1, 0, 1, 2);
    Layout->addWidget(Button1, 2, 0, 1, 2);
    Layout->addWidget(Button18, 3, 0, 1, 2);
    // The empty row 4 takes all spare height, which keeps the controls together at the top.
    Layout->setRowStretch(4, 1);

    connect(Button4, &QPushButton::clicked, this, Guarded([this] { Button4Click(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button18, &QPushButton::clicked, this, Guarded([this] { Button18Click(); }));
    FormCreate();
}

TForm9::~TForm9() {
    if (Form9 == this)
        Form9 = nullptr;
}

void TForm9::FormCreate() {
    // The list type is spelled out because the buttons and the line edit have different pointer
    // types, from which none could be deduced.
    for (QWidget* W : std::initializer_list<QWidget*>{Button1, Button4, Button18, Edit3})
        W->setEnabled(false);
}

// The text is passed on unchecked for all three actions, RecallZero included; StateCommand decides
// what becomes of it.
void TForm9::Send(TStateAction Action) {
    SendStateCommand(StateCommand(Action, Edit3->text()));
}

void TForm9::Button4Click() {
    Send(TStateAction::Save);
}

void TForm9::Button1Click() {
    Send(TStateAction::Recall);
}

void TForm9::Button18Click() {
    Send(TStateAction::RecallZero);
}
