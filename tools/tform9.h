// The state window: stores and recalls the source's numbered state memories.
// Its store and recall controls start disabled; the main window enables them
// when it opens the window while connected.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget* Parent = nullptr);
    ~TForm9() override;

    TForm9(const TForm9&) = delete;
    TForm9& operator=(const TForm9&) = delete;

    QPushButton* Button1 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button18 = nullptr;
    QLineEdit* Edit3 = nullptr;
};

extern TForm9* Form9;
