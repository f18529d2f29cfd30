#include "stateswindow.h"

#include "guard.h"
#include "sourcecontroller.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

StatesWindow::StatesWindow(SourceController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setObjectName("statesWindow");
    setWindowTitle("State");
    setFont(QFont(QStringLiteral("Tahoma"), 14));
    // A style sheet of the parent window would otherwise set the font of
    // the controls; this window's own sheet is nearer and wins.
    setStyleSheet(QStringLiteral("QWidget { font-family: Tahoma; font-size: 14pt; }"));
    resize(304, 336);

    stateNumberLabel = new QLabel("State Nr.:", this);
    stateNumberLabel->setObjectName("stateNumberLabel");
    stateNumberEdit = new QLineEdit("0", this);
    stateNumberEdit->setObjectName("stateNumberEdit");
    saveStateButton = new QPushButton("SAV State", this);
    saveStateButton->setObjectName("saveStateButton");
    recallStateButton = new QPushButton("RCL State", this);
    recallStateButton->setObjectName("recallStateButton");
    recallState0Button = new QPushButton("RCL State 0", this);
    recallState0Button->setObjectName("recallState0Button");

    auto* layout = new QGridLayout(this);
    layout->addWidget(stateNumberLabel, 0, 0);
    layout->addWidget(stateNumberEdit, 0, 1);
    layout->addWidget(saveStateButton, 1, 0, 1, 2);
    layout->addWidget(recallStateButton, 2, 0, 1, 2);
    layout->addWidget(recallState0Button, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);

    connect(saveStateButton, &QPushButton::clicked, this, guarded([this] { saveStateClicked(); }));
    connect(recallStateButton, &QPushButton::clicked, this,
            guarded([this] { recallStateClicked(); }));
    connect(recallState0Button, &QPushButton::clicked, this,
            guarded([this] { recallState0Clicked(); }));
    disableControls();
}

StatesWindow::~StatesWindow() = default;

void StatesWindow::disableControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{recallStateButton, saveStateButton,
                                                      recallState0Button, stateNumberEdit})
        w->setEnabled(false);
}

void StatesWindow::send(StateAction action) {
    sendStateCommand(controller_, stateCommand(action, stateNumberEdit->text()));
}

void StatesWindow::saveStateClicked() {
    send(StateAction::Save);
}

void StatesWindow::recallStateClicked() {
    send(StateAction::Recall);
}

// Shares the send path of the other two; the field is read but its text does not enter the
// command.
void StatesWindow::recallState0Clicked() {
    send(StateAction::RecallZero);
}
