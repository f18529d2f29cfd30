#include "splashwindow.h"

#include "guard.h"
#include "programinfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

SplashWindow::SplashWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("splashWindow");
    panel = buildInfoPanel(this);
    setFixedSize(QSize(294, 188).expandedTo(sizeHint()));
    closeTimer = new QTimer(this);
    closeTimer->setObjectName("closeTimer");
    closeTimer->setInterval(3000);
    connect(closeTimer, &QTimer::timeout, this, guarded([this] { closeTick(); }));
    showVersion();
    closeTimer->start();
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::showVersion() {
    panel.versionLabel->setText(VERSION_TEXT);
}

void SplashWindow::closeTick() {
    closeTimer->stop();
    // Closing (not only hiding) lets the program end if the main window was
    // closed while the splash was still up.
    close();
    // Destroyed once this tick has returned.
    deleteLater();
}
