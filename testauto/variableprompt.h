// The variable prompt "SetVar": asks the operator for one value during a
// test run. Created for each question and released afterwards.
#pragma once

#include <QDialog>
#include <QString>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class VariablePromptDialog : public QDialog {
    Q_OBJECT
public:
    // Shows Proposed in the value field and Prompt above it.
    VariablePromptDialog(const QString& proposed, const QString& prompt, QWidget* parent = nullptr);

    VariablePromptDialog(const VariablePromptDialog&) = delete;
    VariablePromptDialog& operator=(const VariablePromptDialog&) = delete;

    QLabel* promptLabel = nullptr;
    QLineEdit* valueEdit = nullptr;
    QPushButton* okButton = nullptr;    // OK
    QPushButton* closeButton = nullptr; // Close

    void showProposal();
    void okClicked();
    void closeClicked();
    void valueKeyDown(int key);

    // The proposed value, or the confirmed one after OK or Enter.
    const QString& value() const { return value_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString value_;
    QString prompt_;
};

// Shows the prompt modally with Proposed in its value field and Prompt as
// its text; returns the confirmed text, or Proposed when it was closed.
QString askForValue(const QString& proposed, const QString& prompt);
