// The wave player: the gains by phase, the wave number, and Stop, Start Once
// and Start Loop.
#pragma once

#include "displayfields.h"

#include <QFrame>

#include <array>

class QLineEdit;
class QPushButton;

class WavePanel : public QFrame {
    Q_OBJECT
public:
    explicit WavePanel(QWidget* parent);

    // Column 0 all phases, 1-3 the phases.
    QLineEdit* gainField(int column) const;
    // The wave to start, as the operator typed it.
    QString waveNumber() const;
    // Every gain reads zero, as before the first read-back.
    void showStartValues();
    // The per-phase gains exist only on a three-phase source.
    void setThreePhase(bool on);
    // While a wave plays, it cannot be started again.
    void showPlaying(bool playing);

    // Grey gains while nothing refreshes them (a lost link).
    void showStale(bool stale);

signals:
    void stopClicked();
    void onceClicked();
    void loopClicked();

private:
    std::array<QLineEdit*, SETTING_COLUMNS> gains_{};
    QLineEdit* waveNumber_ = nullptr;
    QPushButton* once_ = nullptr;
    QPushButton* loop_ = nullptr;
};
