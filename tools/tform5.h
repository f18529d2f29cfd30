// The terminal window "Tool": the program-wide communication log (Memo1),
// a command line to send, the hidden GPIB diagnostics list (ErrBox), and the
// model configuration download (model list, option groups, "Send Config").
// Created once by the main window, hidden (not destroyed) by "Close".
//
// GUI thread only.
#pragma once

#include "modelconfig.h"
#include "radiogroup.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* Parent = nullptr);
    ~TForm5() override;

    TForm5(const TForm5&) = delete;
    TForm5& operator=(const TForm5&) = delete;

    void FormCreate();
    void Button1Click(); // "Close"
    void Button2Click(); // "Send Comand"
    void Button3Click(); // "Send Config"
    void Timer1Timer();  // next command of the download
    // "Save Log": asks for a file name, then SaveLog.
    void SaveLogButtonClick();

    // Appends one line to the log; a line end at the end of Text is dropped.
    void LogLine(const QString& Text);
    // Writes the log as Windows-1252 text with CR LF line ends; the file is
    // replaced only when the whole log has been written. Raises EFileError.
    void SaveLog(const QString& FileName) const;

    // The transcript keeps the newest lines only, so a run of days stays
    // fast and small.
    static constexpr int MEMO_MAX_LINES = 100000;

    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button1 = nullptr; // "Close"
    QPushButton* Button2 = nullptr; // "Send Comand"
    QPushButton* Button3 = nullptr; // "Send Config"
    QPushButton* SaveLogButton = nullptr;
    QComboBox* ComboBox1 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr; // voltage option
    TRadioGroup* RadioGroup2 = nullptr; // frequency option
    TRadioGroup* RadioGroup3 = nullptr; // hardware option
    QListWidget* ErrBox = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr; // paces the download, 1200 ms

    // The download: its command list and the values put into it, the
    // index of the last command sent and of the last one to send.
    TConfigCommands CONFIGCMD;
    TConfigValues Values;
    std::int32_t CONFIG_CNT = 0;
    std::int32_t CONFIG_CNT_STOP = 0;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FPlaced = false;
};

extern TForm5* Form5;
