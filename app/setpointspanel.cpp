/*
 * Builds a grid of value fields, one row per setting, and keeps a pointer to each field by row and
 * column. Cells without a field stay null, which is why every walk over the table tests the
 * pointer first. Switching between one and three phases changes only the heads and what is
 * enabled, never the layout.
 */
#include "setpointspanel.h"

#include "panelparts.h"
#include "valuefield.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iterator>

namespace {

// Captions of the rows, in the order of Setting.
const char* const CAPTIONS[] = {"UAC", "UDC", "Irms", "Freq", "\xC3\xB8", "PMax", "IMax", "ITime"};

} // namespace

SetpointsPanel::SetpointsPanel(QWidget* parent) : QFrame(parent) {
    // Setting::Gain is the row count, so a setting added before it fails to compile here until it
    // has a caption.
    static_assert(std::size(CAPTIONS) == ROWS);
    setUpPanel(this, "setpointsPanel");
    setAccessibleName("SetPoints");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->addWidget(makePanelLabel("Settings", this, "title"), 0, 0, 1, 5);
    // The first column's head says which phases it sets; both heads share
    // the cell.
    phaseAllHead_ = makePanelLabel("Phase All:", this, "head");
    phaseAllHead_->setObjectName("settingsPhaseAllLabel");
    phase1Head_ = makePanelLabel("Phase 1:", this, "head");
    phase1Head_->setObjectName("settingsPhase1Label");
    // Both go into one cell; setThreePhase() shows one and hides the other.
    grid->addWidget(phaseAllHead_, 1, 1);
    grid->addWidget(phase1Head_, 1, 1);
    for (int p = 1; p <= PHASE_COUNT; ++p)
        grid->addWidget(makePanelLabel(QString("Phase %1:").arg(p), this, "head"), 1, p + 1);
    // Rows 0 and 1 hold the title and the heads.
    int row = 2;
    for (int s = 0; s < ROWS; ++s) {
        const Setting setting = Setting(s);
        grid->addWidget(makePanelLabel(QString::fromUtf8(CAPTIONS[s]), this, "head"), row, 0);
        for (int c = 0; c < SETTING_COLUMNS; ++c) {
            // A setting without phases ends after its first column; the rest of its pointers stay
            // null.
            if (c != ALL_PHASES && !settingHasPhases(setting))
                break;
            QLineEdit* e = makeValueField(fieldObjectName(setpointCell(setting, c)), this);
            keepPlaceWhenHidden(e);
            fields_[s][c] = e;
            grid->addWidget(e, row, c + 1);
        }
        ++row;
    }
    // The source has no per-phase frequency setting: these show the read-back.
    for (int p = 1; p <= PHASE_COUNT; ++p)
        field(Setting::Frequency, p)->setReadOnly(true);
    // With eight settings, row is 10 after the loop, so row - 3 is 7, the row of PMax. Adding or
    // moving a setting shifts this place.
    auto* refresh = new QPushButton("Refresh", this);
    refresh->setObjectName("refreshButton");
    keepPlaceWhenHidden(refresh);
    // Under the frequency and angle, in the space PMax leaves.
    grid->addWidget(refresh, row - 3, 2, 1, 1);
    // The empty row and column past the fields take up the spare space, so the fields stay
    // together at the top left.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(5, 1);
    connect(refresh, &QPushButton::clicked, this, &SetpointsPanel::refreshClicked);
}

QLineEdit* SetpointsPanel::field(Setting setting, int column) const {
    const int row = static_cast<int>(setting);
    // Setting::Gain equals ROWS and so gives null here, like a column out of range. The caller
    // must test for null, as a valid row and column may have no field either.
    if (row < 0 || row >= ROWS || column < 0 || column >= SETTING_COLUMNS)
        return nullptr;
    return fields_[row][column];
}

void SetpointsPanel::showStartValues() {
    for (const auto& row : fields_)
        for (QLineEdit* e : row)
            if (e)
                e->setText("0.000");
}

void SetpointsPanel::setThreePhase(bool on) {
    // The first column is left enabled in both cases; only its head changes.
    phase1Head_->setVisible(!on);
    phaseAllHead_->setVisible(on);
    for (const auto& row : fields_)
        for (int c = 1; c < SETTING_COLUMNS; ++c)
            if (row[c])
                row[c]->setEnabled(on);
}

void SetpointsPanel::showStale(bool stale) {
    for (const auto& row : fields_)
        for (QLineEdit* e : row)
            if (e)
                showValueFieldStale(e, stale);
}
