// The terminal window "Tool": the program-wide communication log (Memo1),
// a command line to send, and the hidden GPIB diagnostics list (ErrBox).
// Created once by the main window, hidden (not destroyed) by "Close".
#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* Parent = nullptr);
    ~TForm5() override;

    TForm5(const TForm5&) = delete;
    TForm5& operator=(const TForm5&) = delete;

    void Button1Click();
    void Button2Click();

    // The transcript keeps the newest lines only, so a run of days stays
    // fast and small.
    static constexpr int MEMO_MAX_LINES = 100000;

    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button1 = nullptr; // "Close"
    QPushButton* Button2 = nullptr; // "Send Comand"
    QPushButton* Button3 = nullptr; // "Send Config"
    QComboBox* ComboBox1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QGroupBox* RadioGroup2 = nullptr;
    QGroupBox* RadioGroup3 = nullptr;
    QListWidget* ErrBox = nullptr;
    QLabel* Label1 = nullptr;
};

extern TForm5* Form5;
