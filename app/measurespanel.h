// The measured values: one row per quantity, one column per phase.
#pragma once

#include "displayfields.h"

#include <QFrame>

#include <array>

class QLineEdit;

class MeasuresPanel : public QFrame {
    Q_OBJECT
public:
    explicit MeasuresPanel(QWidget* parent);

    // Phase 1-3.
    QLineEdit* field(Quantity quantity, int phase) const {
        return fields_[static_cast<int>(quantity)][phase - 1];
    }
    // Every field reads zero, as before the first measurement.
    void showStartValues();
    // Phases 2 and 3 exist only on a three-phase source; without them they
    // are greyed and empty.
    void setThreePhase(bool on);
    // Grey text while nothing refreshes the values.
    void showStale(bool stale);

private:
    std::array<std::array<QLineEdit*, PHASE_COUNT>, QUANTITY_COUNT> fields_{};
};
