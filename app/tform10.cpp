/*
 * Builds a grid of read-only values, one row per quantity and one column per phase, and stores
 * each field under the name of its counterpart in the main window. Callers look a field up by that
 * name and write to it. The constructor ends in the one-phase state with columns 2 and 3 hidden;
 * the switch to three phases zeroes all values and shows them.
 */
#include "tform10.h"

#include "valuefield.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TForm10* Form10 = nullptr;

namespace {

// Fields is indexed by phase counted from zero, so Fields[1] belongs to "Phase 2:".
struct TBigRow {
    const char* Caption;
    const char* Fields[3];
};

// The main window's measured-value rows; reverse power reads "PRev" here.
const TBigRow ROWS[] = {
    {"U", {"Edit1", "Edit24", "Edit31"}},    {"I", {"Edit2", "Edit25", "Edit32"}},
    {"PW", {"Edit5", "Edit26", "Edit33"}},   {"PVA", {"Edit6", "Edit27", "Edit34"}},
    {"PRev", {"Edit4", "Edit20", "Edit53"}}, {"IP", {"Edit7", "Edit28", "Edit35"}},
    {"PF", {"Edit8", "Edit29", "Edit36"}},   {"CF", {"Edit9", "Edit30", "Edit37"}},
};

constexpr int BIG_TEXT_PIXELS = 83;

} // namespace

TForm10::TForm10(QWidget* Parent) : QDialog(Parent) {
    Form10 = this;
    setObjectName("Form10");
    setWindowTitle("Big Measures");
    setStyleSheet("QDialog { background-color: #0080C0; } QLabel { color: white; font-weight: "
                  "bold; font-size: 40px; }");
    resize(1032, 797);

    auto* Grid = new QGridLayout(this);
    Grid->setSizeConstraint(QLayout::SetDefaultConstraint);
    // Pointers to the label members, so the loop can create each label and store it in its member.
    QLabel** Heads[] = {&Label25, &Label26, &Label27};
    const char* const HeadNames[] = {"Label25", "Label26", "Label27"};
    for (int P = 0; P < 3; ++P) {
        *Heads[P] = new QLabel(QString("Phase %1:").arg(P + 1), this);
        (*Heads[P])->setObjectName(HeadNames[P]);
        Grid->addWidget(*Heads[P], 0, P + 1);
    }
    // Row 0 holds the phase heads and column 0 the captions, so "Edit25" (I, second phase) lands
    // in row 2, column 2.
    int Row = 1;
    for (const TBigRow& R : ROWS) {
        Grid->addWidget(new QLabel(R.Caption, this), Row, 0);
        for (int P = 0; P < 3; ++P) {
            QLineEdit* E = MakeValueField(R.Fields[P], this, BIG_TEXT_PIXELS);
            E->setReadOnly(true);
            E->setFocusPolicy(Qt::NoFocus);
            FFields.insert(R.Fields[P], E);
            Grid->addWidget(E, Row, P + 1);
        }
        ++Row;
    }
    FormCreate();
}

TForm10::~TForm10() {
    if (Form10 == this)
        Form10 = nullptr;
}

// Phase is zero-based and must be 1 or 2; the first phase is never hidden, and any value but 1
// selects Label27.
void TForm10::ShowPhase(int Phase, bool Shown) {
    (Phase == 1 ? Label26 : Label27)->setVisible(Shown);
    for (const TBigRow& R : ROWS) {
        QLineEdit* E = FFields.value(R.Fields[Phase]);
        E->setEnabled(Shown);
        E->setVisible(Shown);
    }
}

void TForm10::FormCreate() {
    for (QLineEdit* E : std::as_const(FFields))
        E->setText("0.000");
    ShowPhase(1, false);
    ShowPhase(2, false);
}

void TForm10::FormThreePhase() {
    for (QLineEdit* E : std::as_const(FFields))
        E->setText("0.000");
    ShowPhase(1, true);
    ShowPhase(2, true);
}

void TForm10::FormFit() {
    adjustSize();
}
