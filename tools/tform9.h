// The state window "State": stores and recalls the source's numbered state
// memories. Its store and recall controls start disabled; the main window
// enables them when it opens the window while connected. The main window's
// polling goes on while it is shown.
#pragma once

#include "statecommands.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget* Parent = nullptr);
    ~TForm9() override;

    TForm9(const TForm9&) = delete;
    TForm9& operator=(const TForm9&) = delete;

    void FormCreate();
    void Button4Click();  // "SAV State"
    void Button1Click();  // "RCL State"
    void Button18Click(); // "RCL State 0"

    QLabel* Label16 = nullptr;
    QLineEdit* Edit3 = nullptr; // state number, sent as typed
    QPushButton* Button4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button18 = nullptr;

private:
    void Send(TStateAction Action);
};

extern TForm9* Form9;
