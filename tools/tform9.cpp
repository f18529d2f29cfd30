#include "tform9.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* Parent) : QDialog(Parent) {
    setObjectName("Form9");
    setWindowTitle("State");
    auto* Layout = new QVBoxLayout(this);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName("Edit3");
    Button1 = new QPushButton("Save", this);
    Button1->setObjectName("Button1");
    Button4 = new QPushButton("Recall", this);
    Button4->setObjectName("Button4");
    Button18 = new QPushButton("Set", this);
    Button18->setObjectName("Button18");
    for (QWidget* W : std::initializer_list<QWidget*>{Edit3, Button1, Button4, Button18}) {
        W->setEnabled(false);
        Layout->addWidget(W);
    }
}

TForm9::~TForm9() {
    if (Form9 == this)
        Form9 = nullptr;
}
