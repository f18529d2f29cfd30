// The test automation window "Test": the step table with its ".tst" file,
// the run buttons and displays of the test engine, and the report with its
// files, exports and print-out.
//
// Everything runs on the GUI thread. The main window opens it modally and
// deletes it after; while it exists, every line received on either serial
// port that no query waits for goes to answerArrived. The main window keeps
// the run state the window's engine runs on, so it lasts from one opening
// to the next.
#pragma once

#include "blockedit.h"
#include "closequestion.h"
#include "runclock.h"
#include "testengine.h"
#include "testrunstate.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPagedPaintDevice;
class QPushButton;
class GridBlockEdit;
class ResultGrid;
class StringGrid;
class Session;
class SourceController;
class SessionTestLink;
class Clock;
class HistoryRecorder;
class RunSafety;

class TestWindow : public QDialog, private TestView {
    Q_OBJECT
public:
    // Through Controller to its session's links. Without KeptState the
    // engine runs on a state of its own that ends with the window.
    explicit TestWindow(SourceController& controller, QWidget* parent = nullptr,
                        TestRunState* keptState = nullptr);
    // On a link of the caller's (tests).
    explicit TestWindow(TestLink& link, QWidget* parent = nullptr,
                        TestRunState* keptState = nullptr);
    ~TestWindow() override;

    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    QLabel* tableLabel = nullptr; // "Test-Table"
    StringGrid* stepGrid = nullptr;
    QLabel* stepCaptionLabel = nullptr; // "Test Step:"
    QLabel* stepNumberLabel = nullptr;  // the running step's number
    QLabel* upperLimitLabel = nullptr;  // "Upper Limit"
    QLineEdit* upperLimitEdit = nullptr;
    QLabel* resultLabel = nullptr; // "Result:"
    QLineEdit* resultEdit = nullptr;
    QLabel* lowerLimitLabel = nullptr; // "Lower Limit"
    QLineEdit* lowerLimitEdit = nullptr;
    QLabel* commentLabel = nullptr; // "Comment:"
    QLineEdit* commentEdit = nullptr;
    QLabel* resultEchoLabel = nullptr;       // repeats the result field
    QPushButton* startButton = nullptr;      // Start
    QPushButton* pauseButton = nullptr;      // Pause
    QPushButton* continueButton = nullptr;   // Continue
    QPushButton* singleStepButton = nullptr; // Single Step
    QPushButton* repeatStepButton = nullptr; // Repeat Step
    QCheckBox* startAtStep1Check = nullptr;  // Start at Step 1
    QCheckBox* stopAtErrorCheck = nullptr;   // Stop at Error
    QLabel* reportLabel = nullptr;           // "Test-Report"
    QLabel* reporterLabel = nullptr;         // "Reporter:"
    QLabel* unitLabel = nullptr;             // "Unit:"
    QLabel* serialLabel = nullptr;           // "Serial #:"
    QLabel* dateLabel = nullptr;             // "Date:"
    QLineEdit* reporterEdit = nullptr;
    QLineEdit* unitEdit = nullptr;
    QLineEdit* serialEdit = nullptr;
    QLineEdit* dateEdit = nullptr;
    // Shown in red while the last run could not be put into the history.
    QLabel* historyWarningLabel = nullptr;
    ResultGrid* resultGrid = nullptr;
    QCheckBox* autoSaveCheck = nullptr;       // Auto Save
    QPushButton* openTestButton = nullptr;    // Open Test
    QPushButton* saveTestButton = nullptr;    // Save Test
    QPushButton* openReportButton = nullptr;  // Open Report
    QPushButton* saveReportButton = nullptr;  // Save Report
    QPushButton* exportCsvButton = nullptr;   // Export CSV
    QPushButton* exportTextButton = nullptr;  // Export Text
    QPushButton* printReportButton = nullptr; // Print Report
    QPushButton* closeButton = nullptr;       // Close
    RunClock* runTimer = nullptr;             // the run clock, 100 ms
    QMenu* popupMenu = nullptr;
    QAction* deleteRowsAction = nullptr;
    QAction* copyRowsAction = nullptr; // "Copy"
    QAction* moveRowsAction = nullptr;

    TestEngine& engine() { return *engine_; }
    // Keeps this window's runs in the run history.
    HistoryRecorder& history() { return *history_; }

    // Asked when the window closes with table changes or run results not
    // saved; answers QMessageBox::Save, Discard or Cancel. Tests replace it.
    CloseQuestion askToSaveChanges;
    // The step table was changed since it was opened, loaded or saved.
    bool tableChanged() const { return tableChanged_; }

    // The state a freshly opened window shows.
    void resetForm();
    // The window is closing: the source goes back to its front panel.
    void windowClosed();

    // A serial answer line, for the step waiting for it (a late one is
    // logged and ignored).
    void answerArrived(const QByteArray& line);
    // A port hung up: a run in progress stops with a message.
    void connectionLost(const QString& reason);
    void runTick();

    void openTestClicked();    // Open Test
    void saveTestClicked();    // Save Test
    void startClicked();       // Start
    void closeClicked();       // Close
    void pauseClicked();       // Pause
    void continueClicked();    // Continue
    void openReportClicked();  // Open Report
    void saveReportClicked();  // Save Report
    void printReportClicked(); // Print Report
    void exportTextClicked();  // Export Text
    void exportCsvClicked();   // Export CSV
    void repeatStepClicked();  // Repeat Step
    void singleStepClicked();  // Single Step

    // The file work of the buttons once a name has been chosen.
    void openTest(const QString& fileName);
    void saveTest(const QString& fileName);
    void openReport(const QString& fileName);
    void saveReport(const QString& fileName);
    void exportText(const QString& fileName);
    void exportCsv(const QString& fileName);
    void printReport(QPagedPaintDevice& printer);

    void gridClicked();
    void gridMouseDown(const QMouseEvent& event);
    void gridMouseMove(const QMouseEvent& event);
    void gridMouseUp(const QMouseEvent& event);
    void gridWheelDown();
    void gridWheelUp();
    void deleteRowsTriggered();
    void copyRowsTriggered();
    void moveRowsTriggered();

    // The printout is bold once a run was started or a report opened here.
    bool reportBold() const { return reportBold_; }

    // The block-editing anchors of the step table.
    const BlockAnchors& blockAnchors() const { return anchors_; }
    // The row of the last left press on the step table, which Single Step
    // resumes from.
    std::int32_t pressedRow() const { return pressedRow_; }

    // The program is told to end (a signal): a run in progress stops with
    // Reason and the safe state, whatever the station's Stop setting, and
    // the window closes without asking (the run is on record in the
    // history).
    void endBySignal(const QString& reason);

protected:
    // Every way the dialog ends (Close, Escape, the title bar) passes here.
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupControls();
    void setupLayout();
    void connectHandlers();
    QString askFileName(const char* dialogName, bool save, const QString& filter,
                        const QString& suffix, const QString& proposed = QString());
    void takeHeaderFields();
    // What the next run is recorded with.
    void prepareHistory();
    void cleanCell(std::int32_t col, std::int32_t row);

    // TestView
    bool timerEnabled() const override;
    void setTimerEnabled(bool on) override;
    bool startAtStep1() const override;
    bool stopAtError() const override;
    bool autoSave() const override;
    TestHeader headerFields() const override;
    void setSerialField(const QString& serial) override;
    void showDate(const QString& date) override;
    void setRepeatStepVisible(bool visible) override;
    void showResult(const QString& text) override;
    void setResultFailed(bool failed) override;
    void showStepNumber(const QString& nr) override;
    void showStepInfo(const QString& comment, const QString& lower, const QString& upper) override;
    void repaintNow() override;
    void wakeAfter(std::int32_t ms) override;
    std::int32_t msToNextTick() const override;
    void showError(const QString& message) override;
    QString askValue(const QString& proposed, const QString& prompt) override;

    void setUp(TestLink& link, TestRunState* keptState, const Clock& clock);
    // Start, Single Step, Repeat and Continue: runs Action once a run may
    // go: the station's limits refuse no step, and a guard is ready where
    // one is wanted (started now if need be, so Action may come later, from
    // the event loop). A refusal is shown instead.
    void whenSafe(const std::function<void()>& action);
    // The run has ended: the guard goes.
    void runEnded();

    SourceController* controller_ = nullptr;
    Session* session_ = nullptr;
    std::unique_ptr<SessionTestLink> sessionLink_;
    // The station's limits, guard and safe state; null without a session.
    std::unique_ptr<RunSafety> safety_;
    std::unique_ptr<TestClock> clock_;
    std::unique_ptr<TestEngine> engine_;
    // Declared after the engine: it goes first, closing a run left open.
    std::unique_ptr<HistoryRecorder> history_;
    // The test file opened or saved last; empty: none.
    QString testFile_;
    GridBlockEdit* blockEdit = nullptr;
    BlockAnchors anchors_;
    std::int32_t pressedCol_ = 0;
    std::int32_t pressedRow_ = 0;
    bool reportBold_ = false;
    bool tableChanged_ = false;
    bool closed = false;
};
