/*
 * Lays out the wave controls in one grid and passes the clicks of the three buttons on as signals,
 * so starting or stopping a wave is left to whoever connects to them. The constructor creates the
 * widgets that the other methods read or change, and the panel is their parent, so Qt deletes them
 * with it.
 */
#include "wavepanel.h"

#include "panelparts.h"
#include "valuefield.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QPushButton* makeButton(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    keepPlaceWhenHidden(b);
    return b;
}

} // namespace

WavePanel::WavePanel(QWidget* parent) : QFrame(parent) {
    setUpPanel(this, "wavePanel");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->addWidget(makePanelLabel("Wave Player", this, "title"), 0, 0, 1, 5);
    const char* const heads[] = {"Phase All:", "Phase 1:", "Phase 2:", "Phase 3:"};
    // heads holds four captions, so SETTING_COLUMNS must not exceed four. Grid column 0 belongs to
    // the row labels, hence c + 1.
    for (int c = 0; c < SETTING_COLUMNS; ++c)
        grid->addWidget(makePanelLabel(heads[c], this, "head"), 1, c + 1);
    grid->addWidget(makePanelLabel("Gain", this, "head"), 2, 0);
    for (int c = 0; c < SETTING_COLUMNS; ++c) {
        gains_[c] = makeValueField(fieldObjectName(setpointCell(Setting::Gain, c)), this);
        keepPlaceWhenHidden(gains_[c]);
        grid->addWidget(gains_[c], 2, c + 1);
    }
    QPushButton* stop = makeButton("waveStopButton", "Stop", this);
    once_ = makeButton("waveOnceButton", "Start Once", this);
    loop_ = makeButton("waveLoopButton", "Start Loop", this);
    grid->addWidget(makePanelLabel("Wave Nr.:", this, "head"), 3, 0);
    waveNumber_ = makeValueField("waveNumberEdit", this);
    keepPlaceWhenHidden(waveNumber_);
    grid->addWidget(waveNumber_, 3, 1);
    grid->addWidget(stop, 3, 2);
    grid->addWidget(once_, 3, 3);
    grid->addWidget(loop_, 3, 4);
    waveNumber_->setText("0");
    // Row 4 and column 5 hold no widgets and take the spare space, which keeps the controls
    // together at the top left.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(5, 1);
    connect(stop, &QPushButton::clicked, this, &WavePanel::stopClicked);
    connect(once_, &QPushButton::clicked, this, &WavePanel::onceClicked);
    connect(loop_, &QPushButton::clicked, this, &WavePanel::loopClicked);
}

QLineEdit* WavePanel::gainField(int column) const {
    if (column < 0 || column >= SETTING_COLUMNS)
        return nullptr;
    return gains_[column];
}

QString WavePanel::waveNumber() const {
    return waveNumber_->text();
}

void WavePanel::showStartValues() {
    for (QLineEdit* e : gains_)
        e->setText("0.00");
}

void WavePanel::setThreePhase(bool on) {
    // Column 0 applies to all phases at once and keeps its state, so the loop starts at 1.
    for (int c = 1; c < SETTING_COLUMNS; ++c)
        gains_[c]->setEnabled(on);
}

void WavePanel::showPlaying(bool playing) {
    // Stop is left alone here, so it can be clicked whether or not a wave plays.
    once_->setEnabled(!playing);
    loop_->setEnabled(!playing);
}

void WavePanel::showStale(bool stale) {
    for (QLineEdit* e : gains_)
        if (e)
            showValueFieldStale(e, stale);
}
