// The variable prompt "SetVar": asks the operator for one value during a
// test run. Created for each question and released afterwards.
#pragma once

#include <QDialog>
#include <QString>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The value (proposed on entry, the answer on return) and the prompt text.
extern QString TEMP_STR;
extern QString TEMP_COMMENT_STR;

class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget* Parent = nullptr);

    TForm8(const TForm8&) = delete;
    TForm8& operator=(const TForm8&) = delete;

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Close

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Edit1KeyDown(int Key);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

extern TForm8* Form8;

// Shows the prompt modally with STR_IN proposed and STR_IN1 as the prompt
// text; returns the confirmed text, or STR_IN when it was closed.
QString MSG_SET_VAR(const QString& STR_IN, const QString& STR_IN1);
