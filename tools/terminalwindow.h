// The terminal window "Tool": the program-wide communication log (its log memo),
// a command line to send, the hidden GPIB diagnostics list (errBox), and the
// model configuration download (model list, option groups, "Send Config").
// Created once by the main window for its controller, hidden (not
// destroyed) by "Close". Its lines go to the source through the
// controller's queue: queries as queries, their answers shown here only.
//
// GUI thread only.
#pragma once

#include "modelconfig.h"
#include "radiogroup.h"
#include "transcript.h"
#include "transcriptview.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class Session;
class SourceController;

class TerminalWindow : public QDialog {
    Q_OBJECT
public:
    explicit TerminalWindow(SourceController& controller, QWidget* parent = nullptr);
    // How long a query typed here waits for its answer.
    static constexpr int QUERY_TIMEOUT_MS = 1000;
    ~TerminalWindow() override;

    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    // Empties the log and the diagnostics and puts the download's choices
    // back to their first items.
    void resetForm();
    void closeClicked();       // "Close"
    void sendCommandClicked(); // "Send Comand"
    void sendConfigClicked();  // "Send Config"
    void configTick();         // next command of the download
    // "Save Log": asks for a file name, then saveLog.
    void saveLogClicked();

    // Appends one line to the log; a line end at the end of Text is dropped.
    // Polling logs a line every 60 ms: the line goes into the transcript's
    // ring only, and the view takes what came every LOG_FLUSH_MS while the
    // window is shown (and at once when it is shown), painting just the rows
    // that came into sight.
    void logLine(const QString& text);
    // Every line logged so far, with the note of dropped lines.
    QString logText();
    // Empties the log.
    void clearLog();
    // Writes the log as Windows-1252 text with CR LF line ends; the file is
    // replaced only when the whole log has been written. Raises FileError.
    void saveLog(const QString& fileName);
    static constexpr int LOG_FLUSH_MS = 200;

    // The transcript keeps the newest lines only, so a run of days stays
    // fast and small. Old lines go a batch at a time, and the first line then
    // says how many have gone, in the window and in a saved log.
    static constexpr int MEMO_MAX_LINES = 100000;
    static constexpr int MEMO_DROP_BATCH = 1000;
    // The transcript is bounded by bytes too (two per character and
    // Transcript::LINE_OVERHEAD_BYTES a line), so long lines cannot grow it
    // past the line cap's worth; one line takes at most a quarter of it, the
    // rest of it is cut.
    static constexpr qint64 MEMO_MAX_BYTES = 16 * 1024 * 1024;
    // The GPIB diagnostics keep the newest lines only: a device that does
    // not answer adds lines for as long as the program runs.
    static constexpr int ERR_BOX_MAX_LINES = 1000;

    // How many of the oldest transcript lines have been dropped.
    std::int64_t droppedLines() const { return transcript_.droppedLines(); }
    // A smaller cap lets a test see the dropping without 100 000 lines.
    void setMemoMaxLines(int lines) { transcript_.setMaxLines(lines); }
    void setMemoMaxBytes(qint64 bytes) { transcript_.setMaxBytes(bytes); }
    // The bytes the transcript is counted as now.
    qint64 memoBytes() const { return transcript_.bytes(); }

    TranscriptView* logMemo = nullptr;
    QLineEdit* commandEdit = nullptr;
    QPushButton* closeButton = nullptr;       // "Close"
    QPushButton* sendCommandButton = nullptr; // "Send Comand"
    QPushButton* sendConfigButton = nullptr;  // "Send Config"
    QPushButton* saveLogButton = nullptr;
    QComboBox* modelCombo = nullptr;
    RadioGroup* voltageOptionGroup = nullptr;   // voltage option
    RadioGroup* frequencyOptionGroup = nullptr; // frequency option
    RadioGroup* hardwareOptionGroup = nullptr;  // hardware option
    QListWidget* errBox = nullptr;
    QLabel* gpibLogLabel = nullptr;
    QTimer* configTimer = nullptr; // paces the download, 1200 ms

    // The download: its command list and the values put into it, the
    // index of the last command sent and of the last one to send.
    ConfigCommands configCommands;
    ConfigValues values;
    std::int32_t configSent = 0;
    std::int32_t configLast = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void flushLog();
    void addDiagnostic(const QString& line);

    SourceController& controller_;
    Session& session_;
    bool placed_ = false;
    Transcript transcript_{MEMO_MAX_LINES, MEMO_MAX_BYTES, MEMO_DROP_BATCH};
    QTimer* logFlushTimer_ = nullptr;
};
