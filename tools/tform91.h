// The about window: program title, version and the firmware it is for.
#pragma once

#include "infopanel.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TForm91 : public QDialog {
    Q_OBJECT
public:
    explicit TForm91(QWidget* Parent = nullptr);
    ~TForm91() override;

    TForm91(const TForm91&) = delete;
    TForm91& operator=(const TForm91&) = delete;

    void FormCreate();
    void Button1Click(); // "Close"

    TInfoPanel Panel; // Image1 and Label3 among them
    QLabel* Label6 = nullptr;
    QPushButton* Button1 = nullptr;
};

extern TForm91* Form91;
