/*
 * Builds a grid of read-only value fields and keeps their pointers in one table, which the other
 * methods walk to fill, clear or grey them; the panel is their parent and owns them.
 */
#include "measurespanel.h"

#include "panelparts.h"
#include "valuefield.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

MeasuresPanel::MeasuresPanel(QWidget* parent) : QFrame(parent) {
    setUpPanel(this, "measuresPanel");
    setAccessibleName("Measures");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->addWidget(makePanelLabel("Measures", this, "title"), 0, 0, 1, 4);
    for (int p = 1; p <= PHASE_COUNT; ++p)
        grid->addWidget(makePanelLabel(QString("Phase %1:").arg(p), this, "head"), 1, p);
    int row = 2;
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
        grid->addWidget(makePanelLabel(QUANTITY_CAPTIONS[q], this, "head"), row, 0);
        for (int p = 1; p <= PHASE_COUNT; ++p) {
            QLineEdit* e = makeValueField(fieldObjectName(measuredCell(Quantity(q), p)), this);
            keepPlaceWhenHidden(e);
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            fields_[q][p - 1] = e;
            grid->addWidget(e, row, p);
        }
        ++row;
    }
    // The empty row and column past the fields take the spare space, holding the grid at the top
    // left.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(4, 1);
}

// Writes phases 2 and 3 too, so a one-phase layout has to be set after it to leave them empty.
void MeasuresPanel::showStartValues() {
    for (const auto& row : fields_)
        for (QLineEdit* e : row)
            e->setText("0.000");
}

void MeasuresPanel::setThreePhase(bool on) {
    // Here p is the array index, so starting at 1 spares phase 1. Cells switched back on stay
    // empty until written.
    for (const auto& row : fields_)
        for (int p = 1; p < PHASE_COUNT; ++p) {
            row[p]->setEnabled(on);
            if (!on)
                row[p]->clear();
        }
}

void MeasuresPanel::showStale(bool stale) {
    for (const auto& row : fields_)
        for (QLineEdit* e : row)
            showValueFieldStale(e, stale);
}
