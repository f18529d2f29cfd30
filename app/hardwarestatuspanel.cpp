/*
 * Builds a fixed grid of six indicator buttons and then shows or hides each one by testing its
 * mask against the status word. The constructor gives the buttons their object names, and
 * showStatusWord() finds them again by the names in STATUS_INDICATORS, so the two lists must
 * agree.
 */
#include "hardwarestatuspanel.h"

#include "answerdecoder.h"
#include "panelparts.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

HardwareStatusPanel::HardwareStatusPanel(QWidget* parent) : QFrame(parent) {
    setUpPanel(this, "hardwareStatusPanel");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->addWidget(makePanelLabel("Hardware-Status:", this, "title"), 0, 0, 1, 4);
    grid->addWidget(makePanelLabel("I Mode:", this, "head"), 2, 0);
    grid->addWidget(makePanelLabel("Error:", this, "head"), 3, 0);
    // C.C. in the first row, O.L. in the second, a column per phase.
    const char* const names[] = {"ccPhase1Indicator", "ccPhase2Indicator", "ccPhase3Indicator",
                                 "olPhase1Indicator", "olPhase2Indicator", "olPhase3Indicator"};
    for (int i = 0; i < 6; ++i) {
        const bool cc = i < 3;
        auto* b = new PanelButton(cc ? "C.C." : "O.L.", QSize(64, 28), this);
        b->setObjectName(names[i]);
        keepPlaceWhenHidden(b);
        b->setProperty("indicator", cc ? "cc" : "ol");
        // Indicators only: nothing to click or tab to.
        b->setFocusPolicy(Qt::NoFocus);
        // Phases run along the columns: i = 4 lands in row 3, column 2, the O.L. of phase 2.
        grid->addWidget(b, 2 + i / 3, 1 + i % 3);
    }
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(4, 1);
}

void HardwareStatusPanel::showStatusWord(std::int32_t status) {
    for (const StatusIndicator& i : STATUS_INDICATORS)
        findChild<QPushButton*>(i.indicator)->setVisible((status & i.mask) != 0);
}
