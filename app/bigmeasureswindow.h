// "Big Measures": the 24 measured values in very large type. Created at
// start-up, lives for the whole run; the main window writes each value here
// right after its own field.
#pragma once

#include "displayfields.h"

#include <array>

#include <QDialog>

class QLabel;
class QLineEdit;

class BigMeasuresWindow : public QDialog {
    Q_OBJECT
public:
    explicit BigMeasuresWindow(QWidget* parent = nullptr);
    ~BigMeasuresWindow() override;

    BigMeasuresWindow(const BigMeasuresWindow&) = delete;
    BigMeasuresWindow& operator=(const BigMeasuresWindow&) = delete;

    // One-phase layout.
    void showOnePhaseLayout();
    // Three columns; there is no way back to one phase.
    void showThreePhaseLayout();
    // Takes the size of its content once and keeps it afterwards.
    void fitToContent();

    // The field of a measured-value cell.
    QLineEdit* field(FieldRef cell) const { return fields_[cell.row][cell.column - 1]; }

    QLabel* phase1Label = nullptr; // "Phase 1:"
    QLabel* phase2Label = nullptr; // "Phase 2:"
    QLabel* phase3Label = nullptr; // "Phase 3:"

private:
    void showPhase(int phase, bool shown);

    std::array<std::array<QLineEdit*, PHASE_COUNT>, QUANTITY_COUNT> fields_{};
};

extern BigMeasuresWindow* bigMeasuresWindow;
