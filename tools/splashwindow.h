// The splash window: title and version while the program starts. It hides
// and destroys itself when its timer first fires, 3 s after creation.
#pragma once

#include "infopanel.h"

#include <QDialog>

class QTimer;

class SplashWindow : public QDialog {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    ~SplashWindow() override;

    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;

    void showVersion();
    void closeTick();

    InfoPanel panel; // the logo and the version label among them
    QTimer* closeTimer = nullptr;
};
