#include "tform90.h"

#include "guard.h"
#include "programinfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

TForm90* Form90 = nullptr;

TForm90::TForm90(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    Form90 = this;
    setObjectName("Form90");
    Panel = BuildInfoPanel(this);
    setFixedSize(QSize(294, 188).expandedTo(sizeHint()));
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    FormCreate();
    Timer1->start();
}

TForm90::~TForm90() {
    if (Form90 == this)
        Form90 = nullptr;
}

void TForm90::FormCreate() {
    Panel.Label3->setText(VERSION_TEXT);
}

void TForm90::Timer1Timer() {
    Timer1->stop();
    // Closing (not only hiding) lets the program end if the main window was
    // closed while the splash was still up.
    close();
    // Destroyed once this tick has returned.
    deleteLater();
}
