// The sequence window: a table of up to 50 timed setpoint steps that the
// operator edits, keeps in a ".seq" file, exports as CSV, downloads into the
// source and runs there.
//
// Everything runs on the GUI thread. The main window opens it modally:
// create, exec(), delete; the block marks it is given outlive it.
#pragma once

#include "blockedit.h"
#include "closequestion.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTimer;
class Session;
class SourceController;
class GridBlockEdit;
class StringGrid;

class SequenceWindow : public QDialog {
    Q_OBJECT
public:
    // Anchors are the table's block marks, kept by the opener from one
    // opening to the next.
    SequenceWindow(SourceController& controller, BlockAnchors& anchors, QWidget* parent = nullptr);
    ~SequenceWindow() override;

    SequenceWindow(const SequenceWindow&) = delete;
    SequenceWindow& operator=(const SequenceWindow&) = delete;

    QLabel* titleLabel = nullptr;
    StringGrid* grid = nullptr;
    QPushButton* openButton = nullptr;      // Open File
    QPushButton* saveButton = nullptr;      // Save File
    QPushButton* transferButton = nullptr;  // Transfer SEQ
    QPushButton* closeButton = nullptr;     // Close
    QPushButton* goButton = nullptr;        // Go SEQ
    QPushButton* stopButton = nullptr;      // Stop SEQ
    QPushButton* loadButton = nullptr;      // Load SEQ
    QPushButton* storeButton = nullptr;     // Store SEQ
    QPushButton* exportCsvButton = nullptr; // Export CSV
    QLabel* countLabel = nullptr;           // "Count:"
    QLineEdit* countEdit = nullptr;
    QLabel* sequenceNumberLabel = nullptr; // "SEQ Nr.:"
    // How a download goes: the row being sent, done, or why it failed.
    QLabel* transferStatusLabel = nullptr;
    QLineEdit* sequenceNumberEdit = nullptr;
    QTimer* rowTimer = nullptr;     // row clock of the download, 600 ms
    QTimer* commandTimer = nullptr; // command clock within a row, 60 ms
    QMenu* popupMenu = nullptr;
    QAction* deleteRowsAction = nullptr;
    QAction* copyRowsAction = nullptr; // "Copy"
    QAction* moveRowsAction = nullptr;

    // Download position: the row being sent (0 before the first, 51 when
    // all are sent) and the command within that row (1 to 5).
    std::int32_t row = 0;
    std::int32_t rowStep = 0;
    // Rows the running download sends in all.
    std::int32_t transferRows = 0;

    // Where the window's commands go: the session's link to the source.
    // Tests replace it to capture the bytes.
    std::function<void(const QByteArray& command)> sender;
    // Asked when the window closes with table changes not saved; answers
    // QMessageBox::Save, Discard or Cancel. Tests replace it.
    CloseQuestion askToSaveChanges;
    // The table was changed since it was opened, loaded or saved.
    bool tableChanged() const { return tableChanged_; }

    // The default table, and the link opened again: the disconnect before
    // the window opened handed the source back to its front panel.
    void resetForm();
    // Hands the source back to its front panel.
    void windowClosed();

    void openClicked();      // Open File
    void saveClicked();      // Save File
    void transferClicked();  // Transfer SEQ
    void closeClicked();     // Close
    void goClicked();        // Go SEQ
    void stopClicked();      // Stop SEQ
    void loadClicked();      // Load SEQ
    void storeClicked();     // Store SEQ
    void exportCsvClicked(); // Export CSV

    // The file work of the buttons once a name has been chosen. A name
    // without extension gets ".seq" (".csv" for the export).
    void openFile(const QString& fileName);
    void saveFile(const QString& fileName);
    void exportCsv(const QString& fileName);

    void rowTick();
    void commandTick();

    void gridKeyPress(QChar& key);
    void gridMouseDown(const QMouseEvent& event);
    void gridMouseMove(const QMouseEvent& event);
    void gridMouseUp(const QMouseEvent& event);
    void gridWheelDown();
    void gridWheelUp();
    void deleteRowsTriggered();
    void copyRowsTriggered();
    void moveRowsTriggered();

protected:
    // Every way the dialog ends (Close, Escape, the title bar) passes here.
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupControls();
    QString askFileName(const char* dialogName, bool save, const QString& filter);
    void sendTransferCommand(const QByteArray& command);
    void stopTransfer();
    void showTransferStatus(const QString& text);

    SourceController& controller_;
    Session& session_;
    BlockAnchors& anchors_;
    GridBlockEdit* blockEdit = nullptr;
    bool tableChanged_ = false;
};
