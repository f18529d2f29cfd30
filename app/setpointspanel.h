// The setpoints: one row per setting, the all-phase column, then one column
// per phase; and "Refresh". The wave player's gains are not here.
#pragma once

#include "displayfields.h"

#include <QFrame>

#include <array>

class QLabel;
class QLineEdit;

class SetpointsPanel : public QFrame {
    Q_OBJECT
public:
    explicit SetpointsPanel(QWidget* parent);

    // Column 0 all phases, 1-3 the phases; nullptr where the setting has no
    // such field here.
    QLineEdit* field(Setting setting, int column) const;
    // Every field reads zero, as before the first read-back.
    void showStartValues();
    // The per-phase columns are greyed on a one-phase source, whose single
    // phase the first column then stands for.
    void setThreePhase(bool on);

    // Grey read-backs while nothing refreshes them (a lost link).
    void showStale(bool stale);

signals:
    void refreshClicked();

private:
    // Rows up to the gains, which the wave player holds.
    static constexpr int ROWS = static_cast<int>(Setting::Gain);
    std::array<std::array<QLineEdit*, SETTING_COLUMNS>, ROWS> fields_{};
    QLabel* phaseAllHead_ = nullptr;
    QLabel* phase1Head_ = nullptr;
};
