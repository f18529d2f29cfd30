// The about window: program title, version and the firmware it is for.
#pragma once

#include "infopanel.h"

#include <QDialog>

class QLabel;
class QPushButton;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    void showVersion();
    void closeClicked(); // "Close"

    InfoPanel panel; // the logo and the version label among them
    QLabel* firmwareLabel = nullptr;
    QPushButton* closeButton = nullptr;
};
