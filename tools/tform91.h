// The about window: program title and version.
#pragma once

#include <QDialog>

class TForm91 : public QDialog {
    Q_OBJECT
public:
    explicit TForm91(QWidget* Parent = nullptr);
    ~TForm91() override;

    TForm91(const TForm91&) = delete;
    TForm91& operator=(const TForm91&) = delete;
};

extern TForm91* Form91;
