/*
 * Shows program information in a panel from BuildInfoPanel, to which the constructor adds a
 * firmware line and a Close button in the panel's own grid.
 */
#include "tform91.h"

#include "guard.h"
#include "programinfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TForm91* Form91 = nullptr;

TForm91::TForm91(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("Form91");
    Panel = BuildInfoPanel(this);
    Label6 = new QLabel(FIRMWARE_TEXT, this);
    Label6->setObjectName("Label6");
    Panel.Layout->addWidget(Label6, 3, 1);
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    Panel.Layout->addWidget(Button1, 6, 0, 1, 2, Qt::AlignRight);
    // Runs after Label6 and Button1 joined the layout, so the hint includes them. The larger value
    // wins per dimension: a hint of 320 x 150 gives 320 x 188.
    setFixedSize(QSize(294, 188).expandedTo(sizeHint()));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    FormCreate();
}

TForm91::~TForm91() {
    if (Form91 == this)
        Form91 = nullptr;
}

void TForm91::FormCreate() {
    Panel.Label3->setText(VERSION_TEXT);
}

void TForm91::Button1Click() {
    close();
}
