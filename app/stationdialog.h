// "Station": the operator edits the station file, which holds the limits no
// setpoint may cross, the safe-state lines, the guard and the station's
// name. "Save" writes the file and puts the settings in force at once; a
// value that is not valid is refused with a message and the dialog stays
// open with what the operator typed.
#pragma once

#include "stationsettings.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Session;

class StationDialog : public QDialog {
    Q_OBJECT
public:
    // Edits the file the session's settings came from, else the per-user
    // station file.
    explicit StationDialog(Session& session, QWidget* parent = nullptr);

    // The file that "Save" writes.
    const QString& fileName() const { return file_; }

    void saveClicked();

    QLineEdit* nameEdit = nullptr;
    // In the order of stationLimitKeys().
    std::array<QLineEdit*, 6> limitEdits{};
    QPlainTextEdit* safeStateEdit = nullptr;
    QCheckBox* guardCheck = nullptr;
    QCheckBox* onStopCheck = nullptr;
    QLabel* fileLabel = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;

private:
    Session& session_;
    QString file_;
    // The file as it was read: what the dialog does not show ([Remote],
    // [History]) is written back as it was.
    StationTexts kept_;
};
