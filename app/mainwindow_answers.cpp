// The main window's answer decoding and its one- and three-phase layouts.
#include "mainwindow.h"

#include "answerdecoder.h"
#include "bigmeasureswindow.h"
#include "controlspanel.h"
#include "hardwarestatuspanel.h"
#include "headerpanel.h"
#include "measurespanel.h"
#include "recordingcontrol.h"
#include "setpointspanel.h"
#include "terminalwindow.h"
#include "valuefield.h"
#include "wavepanel.h"

#include <QLineEdit>

using Toggle = ControlsPanel::Toggle;

void MainWindow::log(const QString& text) {
    // The text is trimmed before the test, so an answer of nothing but blanks or a line end leaves
    // no line in the transcript. Without a terminal the text is dropped.
    const QString c = trimAnswer(text);
    if (!c.isEmpty() && terminal_)
        terminal_->logLine("> " + c);
}

// The text itself does not say which query it belongs to: polling.slot alone picks the decoding
// and the target field. The slot must therefore still be the one the query was sent for when this
// runs.
void MainWindow::showAnswer(const QString& answer) {
    log(answer);
    const QString c = trimAnswer(answer);

    // The recording gets the answer before any unit check, so it is also handed answers that
    // answerFitsSlot then keeps off the panels.
    recording->take(polling.slot, c);

    const SlotReading r = slotReading(polling.slot);
    switch (r.kind) {
    case AnswerKind::None:
        break;
    case AnswerKind::Status:
        hardwareStatus_->showStatusWord(statusWord(c));
        break;
    case AnswerKind::OutputToggle:
        controls_->showToggle(Toggle::Output, toggleOn(r.kind, c));
        break;
    case AnswerKind::WaveState:
        wave_->showPlaying(toggleOn(r.kind, c));
        break;
    case AnswerKind::Measured:
        // On a misfit the field keeps its earlier text and shade; answerFitsSlot has already
        // written the refusal to the terminal.
        if (!answerFitsSlot(c))
            break;
        // Grey is lifted field by field: after a reconnect, a value not yet measured again stays
        // marked as old.
        showValueFieldStale(field(r.field), false);
        showValueFieldText(field(r.field), fieldText(r.kind, c));
        // The pointer is a QPointer and turns null when the readout window is destroyed, so it is
        // tested for each answer.
        if (bigMeasures_)
            showValueFieldText(bigMeasures_->field(r.field), fieldText(r.kind, c));
        break;
    case AnswerKind::Identification:
        showIdentification(c);
        break;
    case AnswerKind::Options:
        showOptions(c);
        break;
    case AnswerKind::Opt1Toggle:
        controls_->showToggle(Toggle::Opt1, toggleOn(r.kind, c));
        break;
    case AnswerKind::Setpoint:
    case AnswerKind::Angle:
    case AnswerKind::Gain:
        if (answerFitsSlot(c))
            showReadBack(field(r.field), fieldText(r.kind, c));
        break;
    case AnswerKind::PhaseToggle:
        controls_->showToggle(Toggle::Phase, toggleOn(r.kind, c));
        break;
    case AnswerKind::AuxToggle:
        controls_->showToggle(Toggle::Aux, toggleOn(r.kind, c));
        break;
    }
}

// The raw text and its split parts go into the session's identity, which outlasts this answer;
// only the model is passed on to the header.
void MainWindow::showIdentification(const QString& trimmed) {
    SourceIdentity& identity = session_.identity;
    identity.identification = trimmed;
    const Identification id = splitIdentification(trimmed);
    identity.maker = id.manufacturer;
    identity.model = id.model;
    identity.serialNumber = id.serial;
    identity.revision = id.revision;
    header_->showModel(identity.model);
}

// The options answer decides the layout: with the three-phase marker the polling and the per-phase
// fields switch to three phases, otherwise to one.
void MainWindow::showOptions(const QString& trimmed) {
    session_.identity.options = trimmed;
    const Options o = decodeOptions(trimmed, THREE_PHASE_MARKER);
    if (o.threePhase) {
        showThreePhaseLayout();
        if (bigMeasures_)
            bigMeasures_->showThreePhaseLayout();
    } else {
        showOnePhaseLayout();
    }
    // An absent option hides nothing shown for an earlier connection.
    if (o.currentRange)
        controls_->showToggle(Toggle::Range, false);
    if (o.output1)
        controls_->showToggle(Toggle::Opt1, false);
}

// Turns a slot's table, row and column into the widget on the panel that owns it. A cell of no
// table gives nullptr. The row is cast to the enum unchecked, so it must be a valid Quantity or
// Setting.
QLineEdit* MainWindow::field(FieldRef cell) const {
    switch (cell.table) {
    case FieldRef::Table::Measured:
        return measuredField(Quantity(cell.row), cell.column);
    case FieldRef::Table::Setpoint:
        return setpointField(Setting(cell.row), cell.column);
    case FieldRef::Table::None:
        break;
    }
    return nullptr;
}

QLineEdit* MainWindow::measuredField(Quantity quantity, int phase) const {
    return measures_->field(quantity, phase);
}

QLineEdit* MainWindow::setpointField(Setting setting, int column) const {
    // The gains are the wave player's.
    if (setting == Setting::Gain)
        return wave_->gainField(column);
    return setpoints_->field(setting, column);
}

// Every field of the per-phase columns that exist only on a three-phase
// source: phases 2 and 3 of the measured values, the per-phase setpoints and
// gains.
void MainWindow::enableThreePhaseFields(bool on) {
    measures_->setThreePhase(on);
    setpoints_->setThreePhase(on);
    wave_->setThreePhase(on);
}

// A status word of 0 has no bit set and takes the same path as a polled status answer.
void MainWindow::showStartLayout() {
    measures_->showStartValues();
    setpoints_->showStartValues();
    wave_->showStartValues();
    hardwareStatus_->showStatusWord(0);
}

// The polling's layout and the enabled fields change together, so that the slots asked for match
// the fields in use.
void MainWindow::showOnePhaseLayout() {
    polling.setMeasurementLayout(false);
    enableThreePhaseFields(false);
}

void MainWindow::showThreePhaseLayout() {
    polling.setMeasurementLayout(true);
    enableThreePhaseFields(true);
}
