// The device information window: the identity of the connected source.
#pragma once

#include <QDialog>

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Parent = nullptr);
    ~TForm3() override;

    TForm3(const TForm3&) = delete;
    TForm3& operator=(const TForm3&) = delete;
};

extern TForm3* Form3;
