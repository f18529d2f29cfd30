/*
 * Builds a fixed-size dialog that stays on top, adding a firmware line and a Close button to the
 * shared information panel.
 */
#include "aboutwindow.h"

#include "guard.h"
#include "programinfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("aboutWindow");
    // Comes first because the panel supplies the grid that the firmware label and the button are
    // placed in.
    panel = buildInfoPanel(this);
    firmwareLabel = new QLabel(FIRMWARE_TEXT, this);
    firmwareLabel->setObjectName("firmwareLabel");
    panel.layout->addWidget(firmwareLabel, 3, 1);
    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    panel.layout->addWidget(closeButton, 6, 0, 1, 2, Qt::AlignRight);
    // Takes the larger of both sizes in each direction, so large fonts are not cut off. The hint
    // is right only once all widgets are in the grid.
    setFixedSize(QSize(294, 188).expandedTo(sizeHint()));
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { closeClicked(); }));
    showVersion();
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::showVersion() {
    panel.versionLabel->setText(VERSION_TEXT);
}

void AboutWindow::closeClicked() {
    close();
}
