// "Big Measures": the 24 measured values in very large type. Created at
// start-up, lives for the whole run; the main window writes each value here
// right after its own field.
#pragma once

#include "displayfields.h"

#include <array>

#include <QDialog>
#include <QList>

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
    // Takes the size its content has at the designed text height, or less
    // where the screen's free area is smaller.
    void fitToContent();
    // The value text height at which every shown row and column fits Size.
    int textPixelsFor(QSize size) const;
    int textPixels() const { return textPixels_; }

    // The field of a measured-value cell.
    QLineEdit* field(FieldRef cell) const { return fields_[cell.row][cell.column - 1]; }

    QLabel* phase1Label = nullptr; // "Phase 1:"
    QLabel* phase2Label = nullptr; // "Phase 2:"
    QLabel* phase3Label = nullptr; // "Phase 3:"

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPhase(int phase, bool shown);
    void setTextPixels(int pixels);
    QSize sizeFor(int pixels) const;

    int textPixels_ = 0;
    bool threePhase_ = false;
    QList<QLabel*> captions_;

    std::array<std::array<QLineEdit*, PHASE_COUNT>, QUANTITY_COUNT> fields_{};
};
