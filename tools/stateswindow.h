// The state window "State": stores and recalls the source's numbered state
// memories. Its store and recall controls start disabled; the main window
// enables them when it opens the window while connected. The main window's
// polling goes on while it is shown.
#pragma once

#include "statecommands.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class SourceController;

class StatesWindow : public QDialog {
    Q_OBJECT
public:
    StatesWindow(SourceController& controller, QWidget* parent = nullptr);
    ~StatesWindow() override;

    StatesWindow(const StatesWindow&) = delete;
    StatesWindow& operator=(const StatesWindow&) = delete;

    // Store and recall start disabled (see above).
    void disableControls();
    void saveStateClicked();    // "SAV State"
    void recallStateClicked();  // "RCL State"
    void recallState0Clicked(); // "RCL State 0"

    QLabel* stateNumberLabel = nullptr;
    QLineEdit* stateNumberEdit = nullptr; // state number, sent as typed
    QPushButton* saveStateButton = nullptr;
    QPushButton* recallStateButton = nullptr;
    QPushButton* recallState0Button = nullptr;

private:
    void send(StateAction action);

    SourceController& controller_;
};
