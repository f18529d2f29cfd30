// The test automation window "Test": the step table with its ".tst" file,
// the run buttons and displays of the test engine, and the report with its
// files, exports and print-out.
//
// Everything runs on the GUI thread. The main window opens it modally
// (create when Form6 is null, exec(), delete, Form6 back to null) and,
// while it exists, hands every line received on either serial port to
// RESULT_ACTION after storing it in RECEIVE_STR.
#pragma once

#include "blockedit.h"
#include "testengine.h"
#include "testglobals.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPagedPaintDevice;
class QPushButton;
class QTimer;
class TGridBlockEdit;
class TResultGrid;
class TStringGridX;

// The block-editing anchors of the test table and the press position that
// Single Step resumes from.
extern TBlockAnchors TestAnchors;
extern std::int32_t SINGLE_COL;
extern std::int32_t SINGLE_ROW;

class TForm6 : public QDialog, private TTestView {
    Q_OBJECT
public:
    // Without a link the window talks through the main window's ports and
    // the command channel.
    explicit TForm6(QWidget* Parent = nullptr, TTestLink* Link = nullptr);
    ~TForm6() override;

    TForm6(const TForm6&) = delete;
    TForm6& operator=(const TForm6&) = delete;

    QLabel* Label1 = nullptr; // "Test-Table"
    TStringGridX* StringGrid1 = nullptr;
    QLabel* Label5 = nullptr; // "Test Step:"
    QLabel* Label3 = nullptr; // the running step's number
    QLabel* Label6 = nullptr; // "Upper Limit"
    QLineEdit* Edit4 = nullptr;
    QLabel* Label7 = nullptr; // "Result:"
    QLineEdit* Edit3 = nullptr;
    QLabel* Label8 = nullptr; // "Lower Limit"
    QLineEdit* Edit5 = nullptr;
    QLabel* Label9 = nullptr; // "Comment:"
    QLineEdit* Edit11 = nullptr;
    QLabel* Label4 = nullptr;        // repeats Edit3
    QPushButton* Button3 = nullptr;  // Start
    QPushButton* Button5 = nullptr;  // Pause
    QPushButton* Button6 = nullptr;  // Continue
    QPushButton* Button15 = nullptr; // Single Step
    QPushButton* Button14 = nullptr; // Repeat Step
    QCheckBox* CheckBox3 = nullptr;  // Start at Step 1
    QCheckBox* CheckBox1 = nullptr;  // Stop at Error
    QLabel* Label10 = nullptr;       // "Test-Report"
    QLabel* Label11 = nullptr;       // "Reporter:"
    QLabel* Label12 = nullptr;       // "Unit:"
    QLabel* Label13 = nullptr;       // "Serial #:"
    QLabel* Label2 = nullptr;        // "Date:"
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TResultGrid* StringGrid2 = nullptr;
    QCheckBox* CheckBox4 = nullptr;  // Auto Save
    QPushButton* Button1 = nullptr;  // Open Test
    QPushButton* Button2 = nullptr;  // Save Test
    QPushButton* Button7 = nullptr;  // Open Report
    QPushButton* Button8 = nullptr;  // Save Report
    QPushButton* Button13 = nullptr; // Export CSV
    QPushButton* Button10 = nullptr; // Export Text
    QPushButton* Button9 = nullptr;  // Print Report
    QPushButton* Button4 = nullptr;  // Close
    QTimer* Timer1 = nullptr;        // the run clock, 100 ms
    QMenu* PopupMenu1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Block1 = nullptr; // "Copy"
    QAction* Move1 = nullptr;

    TTestEngine& Engine() { return *FEngine; }

    void FormCreate();
    void FormClose();

    // Evaluates RECEIVE_STR against the step running now.
    void RESULT_ACTION();
    void Timer1Timer();

    void Button1Click();  // Open Test
    void Button2Click();  // Save Test
    void Button3Click();  // Start
    void Button4Click();  // Close
    void Button5Click();  // Pause
    void Button6Click();  // Continue
    void Button7Click();  // Open Report
    void Button8Click();  // Save Report
    void Button9Click();  // Print Report
    void Button10Click(); // Export Text
    void Button13Click(); // Export CSV
    void Button14Click(); // Repeat Step
    void Button15Click(); // Single Step

    // The file work of the buttons once a name has been chosen.
    void OpenTest(const QString& FileName);
    void SaveTest(const QString& FileName);
    void OpenReport(const QString& FileName);
    void SaveReport(const QString& FileName);
    void ExportText(const QString& FileName);
    void ExportCsv(const QString& FileName);
    void PrintReport(QPagedPaintDevice& Printer);

    void StringGrid1Click();
    void StringGrid1MouseDown(const QMouseEvent& Event);
    void StringGrid1MouseMove(const QMouseEvent& Event);
    void StringGrid1MouseUp(const QMouseEvent& Event);
    void StringGrid1MouseWheelDown();
    void StringGrid1MouseWheelUp();
    void Delete1Click();
    void Copy1Click();
    void Move1Click();

    // The printout is bold once a run was started or a report opened here.
    bool ReportBold() const { return FReportBold; }

protected:
    // Every way the dialog ends (Close, Escape, the title bar) passes here.
    void done(int Result) override;

private:
    void SetupControls();
    void SetupLayout();
    void ConnectHandlers();
    QString AskFileName(const char* DialogName, bool Save, const QString& Filter,
                        const QString& Suffix, const QString& Proposed = QString());
    void TakeHeaderFields();
    void CleanCell(std::int32_t ACol, std::int32_t ARow);

    // TTestView
    bool TimerEnabled() const override;
    void SetTimerEnabled(bool On) override;
    bool StartAtStep1() const override;
    bool StopAtError() const override;
    bool AutoSave() const override;
    TTestHeader HeaderFields() const override;
    void SetSerialField(const QString& Serial) override;
    void ShowDate(const QString& Date) override;
    void SetRepeatStepVisible(bool Visible) override;
    void ShowResult(const QString& Text) override;
    void SetResultFailed(bool Failed) override;
    void ShowStepNumber(const QString& Nr) override;
    void ShowStepInfo(const QString& Comment, const QString& Lower, const QString& Upper) override;
    void RepaintNow() override;
    void ShowError(const QString& Message) override;
    QString AskValue(const QString& Proposed, const QString& Prompt) override;

    std::unique_ptr<TTestLink> FOwnLink;
    std::unique_ptr<TSystemTestClock> FClock;
    std::unique_ptr<TTestEngine> FEngine;
    TGridBlockEdit* BlockEdit = nullptr;
    bool FReportBold = false;
    bool Closed = false;
};

extern TForm6* Form6;
