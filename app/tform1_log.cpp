// The main window's answer decoding and its one- and three-phase layouts.
#include "tform1.h"

#include "answerdecoder.h"
#include "identity.h"
#include "tform10.h"
#include "tform5.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The three measure lists must keep the same length: the layout loops walk their addresses in one
// braced list, which compiles only while all of them share one array type.
const char* const PHASE2_MEASURES[] = {"Edit24", "Edit25", "Edit26", "Edit27",
                                       "Edit20", "Edit28", "Edit29", "Edit30"};
const char* const PHASE3_MEASURES[] = {"Edit31", "Edit32", "Edit33", "Edit34",
                                       "Edit53", "Edit35", "Edit36", "Edit37"};
const char* const PHASE1_MEASURES[] = {"Edit1", "Edit2", "Edit5", "Edit6",
                                       "Edit4", "Edit7", "Edit8", "Edit9"};
const char* const ALL_PHASE_SETPOINTS[] = {"Edit14", "Edit15", "Edit16", "Edit17",
                                           "Edit18", "Edit21", "Edit22", "Edit23"};
const char* const GAINS[] = {"Edit10", "Edit11", "Edit12", "Edit13"};
// GAINS without Edit10, which therefore stays enabled in the one-phase layout.
const char* const PER_PHASE_GAINS[] = {"Edit11", "Edit12", "Edit13"};

} // namespace

void TForm1::ShowPair(QPushButton* Shown, QPushButton* Hidden) {
    Shown->show();
    Hidden->hide();
}

// The visible button is the one offering the opposite state: when the output is on, BitBtn2 shows,
// and its click queues "OUTP,0".
void TForm1::ShowToggle(bool On, QPushButton* OnButton, QPushButton* OffButton) {
    if (On)
        ShowPair(OnButton, OffButton);
    else
        ShowPair(OffButton, OnButton);
}

// What an answer means is decided by CMD, the slot current when the text arrives, and not by the
// text itself, so CMD must still name the slot that asked. An empty answer is kept out of the memo
// but is decoded like any other.
void TForm1::Log(const QString& TOLOG) {
    const QString C = TrimAnswer(TOLOG);
    if (!C.isEmpty() && Form5)
        Form5->Memo1->appendPlainText("> " + C);

    const TSlotReading R = SlotReading(CMD);
    switch (R.Kind) {
    case TAnswerKind::None:
        break;
    case TAnswerKind::Status:
        ShowStatusWord(StatusWord(C));
        AUTO_DISCONNECT = false;
        break;
    case TAnswerKind::OutputToggle:
        ShowToggle(ToggleOn(R.Kind, C), BitBtn2, BitBtn1);
        break;
    case TAnswerKind::WaveState:
        // Both wave start buttons follow the reported state, replacing what their click handlers
        // set in advance.
        BitBtn18->setEnabled(!ToggleOn(R.Kind, C));
        BitBtn19->setEnabled(!ToggleOn(R.Kind, C));
        break;
    case TAnswerKind::Measured:
        Field(R.Field)->setText(FieldText(R.Kind, C));
        // Form10 has fields of the same names, so one lookup key serves both windows. It may not
        // exist yet, hence the test.
        if (Form10)
            Form10->Field(R.Field)->setText(FieldText(R.Kind, C));
        break;
    case TAnswerKind::Identification:
        ShowIdentification(C);
        break;
    case TAnswerKind::Options:
        ShowOptions(C);
        break;
    case TAnswerKind::Opt1Toggle:
        ShowToggle(ToggleOn(R.Kind, C), BitBtn21, BitBtn20);
        break;
    // These read-backs replace the text in the main window's field, including what the user typed
    // there. Form10 gets no copy.
    case TAnswerKind::Setpoint:
    case TAnswerKind::Angle:
    case TAnswerKind::Gain:
        Field(R.Field)->setText(FieldText(R.Kind, C));
        break;
    case TAnswerKind::PhaseToggle:
        ShowToggle(ToggleOn(R.Kind, C), BitBtn5, BitBtn6);
        break;
    case TAnswerKind::AuxToggle:
        ShowToggle(ToggleOn(R.Kind, C), BitBtn3, BitBtn4);
        break;
    }
}

void TForm1::ShowStatusWord(std::int32_t Status) {
    // One set bit of the mask is enough to show an indicator: status 5 with mask 4 gives 4, so it
    // shows, while mask 2 gives 0 and it hides. Each name in the table must belong to a child
    // QPushButton, because the result of the search is used unchecked.
    for (const TStatusIndicator& I : STATUS_INDICATORS)
        findChild<QPushButton*>(I.Indicator)->setVisible((Status & I.Mask) != 0);
}

void TForm1::ShowIdentification(const QString& Trimmed) {
    ID_STR = Trimmed;
    // The parts replace the "---" placeholders that BitBtn8Click writes on disconnecting.
    const TIdentification Id = SplitIdentification(Trimmed);
    MAN_STR = Id.Manufacturer;
    MOD_STR = Id.Model;
    SER_STR = Id.Serial;
    REV_STR = Id.Revision;
    Label15->setText(MOD_STR);
}

void TForm1::ShowOptions(const QString& Trimmed) {
    OPT_STR = Trimmed;
    const TOptions O = DecodeOptions(Trimmed, THREE_PHASE_MARKER);
    if (O.ThreePhase) {
        SET_THREE_PHASE_DISPLAY();
        if (Form10)
            Form10->FormThreePhase();
    } else {
        SET_ONE_PHASE_DISPLAY();
    }
    // An absent option hides nothing shown for an earlier connection.
    if (O.CurrentRange)
        ShowPair(BitBtn22, BitBtn23);
    // The option starts out shown as off, since BitBtn20 is the button that switches it on. A
    // later Opt1Toggle answer puts the pair right.
    if (O.Output1)
        ShowPair(BitBtn20, BitBtn21);
}

// Resets texts and indicators only. Which fields are enabled, and MEAS_END and PARA_END, stay as
// the last layout set them.
void TForm1::SET_START_DISPLAY() {
    for (const auto* Group : {&PHASE1_MEASURES, &PHASE2_MEASURES, &PHASE3_MEASURES})
        for (const char* Name : *Group)
            Field(Name)->setText("0.000");
    for (const char* Name : ALL_PHASE_SETPOINTS)
        Field(Name)->setText("0.000");
    for (int N = 38; N <= 52; ++N)
        Field(QString("Edit%1").arg(N))->setText("0.000");
    for (const char* Name : GAINS)
        Field(Name)->setText("0.00");
    Label1->show();
    Label28->hide();
    for (const TStatusIndicator& I : STATUS_INDICATORS)
        findChild<QPushButton*>(I.Indicator)->hide();
}

void TForm1::SET_ONE_PHASE_DISPLAY() {
    MEAS_END = 11;
    PARA_END = 45;
    Label1->show();
    Label28->hide();
    for (const auto* Group : {&PHASE2_MEASURES, &PHASE3_MEASURES})
        for (const char* Name : *Group) {
            Field(Name)->setEnabled(false);
            // Only the measures are emptied, so no old reading stays in a disabled field. The
            // setpoints and gains below keep their text.
            Field(Name)->clear();
        }
    for (int N = 38; N <= 52; ++N)
        Field(QString("Edit%1").arg(N))->setEnabled(false);
    for (const char* Name : PER_PHASE_GAINS)
        Field(Name)->setEnabled(false);
}

void TForm1::SET_THREE_PHASE_DISPLAY() {
    // Both ends move with the number of fields in use. MEAS_END is 16 above its one-phase value,
    // as many as the two lists of eight measures enabled below. PARA_END is 18 above, as many as
    // the 15 fields Edit38 to Edit52 plus the three per-phase gains.
    MEAS_END = 27;
    PARA_END = 63;
    Label1->hide();
    Label28->show();
    for (const auto* Group : {&PHASE2_MEASURES, &PHASE3_MEASURES})
        for (const char* Name : *Group)
            Field(Name)->setEnabled(true);
    for (int N = 38; N <= 52; ++N)
        Field(QString("Edit%1").arg(N))->setEnabled(true);
    for (const char* Name : PER_PHASE_GAINS)
        Field(Name)->setEnabled(true);
}
