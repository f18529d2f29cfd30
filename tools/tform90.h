// The splash window: title and version while the program starts. It hides
// and destroys itself when its timer first fires, 3 s after creation.
#pragma once

#include "infopanel.h"

#include <QDialog>

class QTimer;

class TForm90 : public QDialog {
    Q_OBJECT
public:
    explicit TForm90(QWidget* Parent = nullptr);
    ~TForm90() override;

    TForm90(const TForm90&) = delete;
    TForm90& operator=(const TForm90&) = delete;

    void FormCreate();
    void Timer1Timer();

    TInfoPanel Panel; // Image1 and Label3 among them
    QTimer* Timer1 = nullptr;
};

extern TForm90* Form90;
