#include "tform5.h"

#include "channel.h"
#include "cp1252.h"
#include "guard.h"
#include "tezcomport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForm5* Form5 = nullptr;

namespace {

void AddToErrBox(const QString& Line) {
    if (Form5)
        Form5->ErrBox->addItem(Line);
}

QGroupBox* MakeRadioGroup(const char* Name, const char* Caption,
                          std::initializer_list<const char*> Items, QWidget* Parent) {
    auto* G = new QGroupBox(Caption, Parent);
    G->setObjectName(Name);
    auto* L = new QVBoxLayout(G);
    bool First = true;
    for (const char* Item : Items) {
        auto* R = new QRadioButton(Item, G);
        R->setChecked(First);
        First = false;
        L->addWidget(R);
    }
    return G;
}

} // namespace

TForm5::TForm5(QWidget* Parent) : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    Form5 = this;
    setObjectName("Form5");
    setWindowTitle("Tool");
    resize(495, 617);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(MEMO_MAX_LINES);
    Edit3 = new QLineEdit("*idn?", this);
    Edit3->setObjectName("Edit3");
    Button2 = new QPushButton("Send Comand", this);
    Button2->setObjectName("Button2");
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({"TEZ-0400-PS", "TEZ-0800-PS", "TEZ-1600-PS", "TEZ-2200-PS", "TEZ-3000-PS",
                         "TEZ-4600-PS", "TEZ-6000-PS"});
    RadioGroup1 = MakeRadioGroup("RadioGroup1", "Voltage",
                                 {"Standard", "HV / 500 Vrms", "XHV / 700 Vrms"}, this);
    RadioGroup2 = MakeRadioGroup("RadioGroup2", "Frequency",
                                 {"Standard", "F1 / 1000 Hz", "F2 / 2000 Hz"}, this);
    RadioGroup3 = MakeRadioGroup("RadioGroup3", "Option", {"None", "OT1", "MB2", "BDG"}, this);
    Button3 = new QPushButton("Send Config", this);
    Button3->setObjectName("Button3");
    Label1 = new QLabel("GPIB Logs:", this);
    Label1->setObjectName("Label1");
    Label1->hide();
    ErrBox = new QListWidget(this);
    ErrBox->setObjectName("ErrBox");
    ErrBox->hide();

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Memo1, 1);
    auto* SendRow = new QHBoxLayout;
    SendRow->addWidget(Edit3, 1);
    SendRow->addWidget(Button2);
    Layout->addLayout(SendRow);
    Layout->addWidget(ComboBox1);
    auto* Groups = new QHBoxLayout;
    Groups->addWidget(RadioGroup1);
    Groups->addWidget(RadioGroup2);
    Groups->addWidget(RadioGroup3);
    Layout->addLayout(Groups);
    Layout->addWidget(Button3);
    Layout->addWidget(Label1);
    Layout->addWidget(ErrBox);
    Layout->addWidget(Button1, 0, Qt::AlignRight);

    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
    SetDiagnosticSink(AddToErrBox);
}

TForm5::~TForm5() {
    SetDiagnosticSink(nullptr);
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::Button1Click() {
    hide();
}

void TForm5::Button2Click() {
    if (SERIAL && COMMAND_PORT && COMMAND_PORT->Open())
        COMMAND_PORT->SendStr(ToCp1252(Edit3->text() + "\n"));
}
