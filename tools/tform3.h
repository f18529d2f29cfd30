// The device information window: the identity of the connected source as
// the main window decoded it, read afresh on every paint.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* Parent = nullptr);
    ~TForm3() override;

    TForm3(const TForm3&) = delete;
    TForm3& operator=(const TForm3&) = delete;

    void FormPaint();
    void Button1Click(); // "Close"

    QLabel* Label6 = nullptr;  // manufacturer
    QLabel* Label7 = nullptr;  // model
    QLabel* Label8 = nullptr;  // serial number
    QLabel* Label9 = nullptr;  // revision
    QLabel* Label10 = nullptr; // options
    QPushButton* Button1 = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

extern TForm3* Form3;
