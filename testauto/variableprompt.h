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

class VariablePromptDialog : public QDialog {
    Q_OBJECT
public:
    explicit VariablePromptDialog(QWidget* parent = nullptr);

    VariablePromptDialog(const VariablePromptDialog&) = delete;
    VariablePromptDialog& operator=(const VariablePromptDialog&) = delete;

    QLabel* promptLabel = nullptr;
    QLineEdit* valueEdit = nullptr;
    QPushButton* okButton = nullptr;    // OK
    QPushButton* closeButton = nullptr; // Close

    void formCreate();
    void okClicked();
    void closeClicked();
    void valueKeyDown(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern VariablePromptDialog* variablePromptDialog;

// Shows the prompt modally with STR_IN proposed and STR_IN1 as the prompt
// text; returns the confirmed text, or STR_IN when it was closed.
QString MSG_SET_VAR(const QString& STR_IN, const QString& STR_IN1);
