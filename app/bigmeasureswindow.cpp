#include "bigmeasureswindow.h"

#include "valuefield.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

BigMeasuresWindow* bigMeasuresWindow = nullptr;

namespace {

// The main window's measured-value rows; reverse power reads "PRev" here.
const char* const ROW_CAPTIONS[QUANTITY_COUNT] = {"U", "I", "PW", "PVA", "PRev", "IP", "PF", "CF"};

constexpr int BIG_TEXT_PIXELS = 83;

} // namespace

BigMeasuresWindow::BigMeasuresWindow(QWidget* parent) : QDialog(parent) {
    bigMeasuresWindow = this;
    setObjectName("bigMeasuresWindow");
    setWindowTitle("Big Measures");
    setStyleSheet("QDialog { background-color: #0080C0; } QLabel { color: white; font-weight: "
                  "bold; font-size: 40px; }");
    resize(1032, 797);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetDefaultConstraint);
    QLabel** heads[] = {&phase1Label, &phase2Label, &phase3Label};
    const char* const headNames[] = {"phase1Label", "phase2Label", "phase3Label"};
    for (int p = 0; p < 3; ++p) {
        *heads[p] = new QLabel(QString("Phase %1:").arg(p + 1), this);
        (*heads[p])->setObjectName(headNames[p]);
        grid->addWidget(*heads[p], 0, p + 1);
    }
    int row = 1;
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
        grid->addWidget(new QLabel(ROW_CAPTIONS[q], this), row, 0);
        for (int p = 0; p < PHASE_COUNT; ++p) {
            QLineEdit* e = makeValueField(fieldObjectName(measuredCell(Quantity(q), p + 1)), this,
                                          BIG_TEXT_PIXELS);
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            fields_[q][p] = e;
            grid->addWidget(e, row, p + 1);
        }
        ++row;
    }
    showOnePhaseLayout();
}

BigMeasuresWindow::~BigMeasuresWindow() {
    if (bigMeasuresWindow == this)
        bigMeasuresWindow = nullptr;
}

void BigMeasuresWindow::showPhase(int phase, bool shown) {
    (phase == 1 ? phase2Label : phase3Label)->setVisible(shown);
    for (auto& quantityRow : fields_) {
        QLineEdit* e = quantityRow[phase];
        e->setEnabled(shown);
        e->setVisible(shown);
    }
}

void BigMeasuresWindow::showOnePhaseLayout() {
    for (auto& quantityRow : fields_)
        for (QLineEdit* e : quantityRow)
            e->setText("0.000");
    showPhase(1, false);
    showPhase(2, false);
}

void BigMeasuresWindow::showThreePhaseLayout() {
    for (auto& quantityRow : fields_)
        for (QLineEdit* e : quantityRow)
            e->setText("0.000");
    showPhase(1, true);
    showPhase(2, true);
}

void BigMeasuresWindow::fitToContent() {
    adjustSize();
}
