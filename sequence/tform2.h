// The sequence window: a table of up to 50 timed setpoint steps that the
// operator edits, keeps in a ".seq" file, exports as CSV, downloads into the
// source and runs there.
//
// Everything runs on the GUI thread. The main window opens it modally:
// create when Form2 is null, exec(), delete, set Form2 back to null.
#pragma once

#include "blockedit.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTimer;
class TGridBlockEdit;
class TStringGridX;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* Parent = nullptr);
    ~TForm2() override;

    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    QLabel* Label1 = nullptr;
    TStringGridX* StringGrid1 = nullptr;
    QPushButton* Button1 = nullptr; // Open File
    QPushButton* Button2 = nullptr; // Save File
    QPushButton* Button3 = nullptr; // Transfer SEQ
    QPushButton* Button4 = nullptr; // Close
    QPushButton* Button5 = nullptr; // Go SEQ
    QPushButton* Button6 = nullptr; // Stop SEQ
    QPushButton* Button7 = nullptr; // Load SEQ
    QPushButton* Button8 = nullptr; // Store SEQ
    QPushButton* Button9 = nullptr; // Export CSV
    QLabel* Label2 = nullptr;       // "Count:"
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr; // "SEQ Nr.:"
    QLineEdit* Edit2 = nullptr;
    QTimer* Timer1 = nullptr; // row clock of the download, 600 ms
    QTimer* Timer2 = nullptr; // command clock within a row, 60 ms
    QMenu* PopupMenu1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Block1 = nullptr; // "Copy"
    QAction* Move1 = nullptr;

    // Download position: the row being sent (0 before the first, 51 when
    // all are sent) and the command within that row (1 to 5).
    std::int32_t N = 0;
    std::int32_t N1 = 0;

    // Where the window's commands go: the direct-send rule of the command
    // channel. Tests replace it to capture the bytes.
    std::function<void(const QByteArray& Command)> Sender;

    void FormCreate();
    void FormClose();

    void Button1Click(); // Open File
    void Button2Click(); // Save File
    void Button3Click(); // Transfer SEQ
    void Button4Click(); // Close
    void Button5Click(); // Go SEQ
    void Button6Click(); // Stop SEQ
    void Button7Click(); // Load SEQ
    void Button8Click(); // Store SEQ
    void Button9Click(); // Export CSV

    // The file work of the buttons once a name has been chosen. A name
    // without extension gets ".seq" (".csv" for the export).
    void OpenFile(const QString& FileName);
    void SaveFile(const QString& FileName);
    void ExportCsv(const QString& FileName);

    void Timer1Timer();
    void Timer2Timer();

    void StringGrid1KeyPress(QChar& Key);
    void StringGrid1MouseDown(const QMouseEvent& Event);
    void StringGrid1MouseMove(const QMouseEvent& Event);
    void StringGrid1MouseUp(const QMouseEvent& Event);
    void StringGrid1MouseWheelDown();
    void StringGrid1MouseWheelUp();
    void Delete1Click();
    void Copy1Click();
    void Move1Click();

protected:
    // Every way the dialog ends (Close, Escape, the title bar) passes here.
    void done(int Result) override;

private:
    void SetupControls();
    QString AskFileName(const char* DialogName, bool Save, const QString& Filter);
    void SendTransferCommand(const QByteArray& Command);
    void StopTransfer();

    TGridBlockEdit* BlockEdit = nullptr;
};

extern TForm2* Form2;
// The block marks of the sequence table; they outlive the window.
extern TBlockAnchors SequenceAnchors;
