// The main window's panels as views of the source's model, and its one- and
// three-phase layouts.
#include "mainwindow.h"

#include "answerdecoder.h"
#include "bigmeasureswindow.h"
#include "controlspanel.h"
#include "guard.h"
#include "hardwarestatuspanel.h"
#include "headerpanel.h"
#include "measurespanel.h"
#include "setpointspanel.h"
#include "terminalwindow.h"
#include "valuefield.h"
#include "wavepanel.h"

#include <QLineEdit>

using Toggle = ControlsPanel::Toggle;

void MainWindow::connectModel() {
    connect(&model_, &SourceModel::valueChanged, this,
            [this](ValueRef ref) { tezGuard([&] { showValue(ref); }); });
    connect(&model_, &SourceModel::identityChanged, this,
            [this] { header_->showModel(model_.identity().model); });
    connect(&model_, &SourceModel::optionsChanged, this,
            [this](bool threePhase) { showOptions(threePhase); });
}

void MainWindow::log(const QString& text) {
    const QString c = trimAnswer(text);
    if (!c.isEmpty() && terminal_)
        terminal_->logLine("> " + c);
}

void MainWindow::showValue(ValueRef ref) {
    const Reading& r = model_.reading(ref);
    // A value without any answer (a phase the source does not have) keeps
    // what its field shows; the layout empties such fields.
    if (!r.hasValue())
        return;
    const bool stale = !r.fresh();
    switch (ref.table) {
    case ValueRef::Table::Measured: {
        QLineEdit* edit = field(ref);
        showValueFieldStale(edit, stale);
        if (stale)
            return;
        const QString text = fieldText(AnswerKind::Measured, r.text);
        showValueFieldText(edit, text);
        if (bigMeasures_)
            showValueFieldText(bigMeasures_->field(ref), text);
        return;
    }
    case ValueRef::Table::Setpoint: {
        QLineEdit* edit = field(ref);
        if (!edit)
            return;
        if (stale)
            showValueFieldStale(edit, true);
        else
            showReadBack(edit, fieldText(settingKind(Setting(ref.row)), r.text));
        return;
    }
    case ValueRef::Table::Switch:
        if (stale)
            return; // the controls grey as a whole while nothing is polled
        switch (Switch(ref.row)) {
        case Switch::Output:
            controls_->showToggle(Toggle::Output, r.number != 0);
            break;
        case Switch::WavePlaying:
            wave_->showPlaying(r.number != 0);
            break;
        case Switch::Phase:
            controls_->showToggle(Toggle::Phase, r.number != 0);
            break;
        case Switch::Aux:
            controls_->showToggle(Toggle::Aux, r.number != 0);
            break;
        case Switch::Opt1:
            controls_->showToggle(Toggle::Opt1, r.number != 0);
            break;
        }
        return;
    case ValueRef::Table::Status:
        if (!stale)
            hardwareStatus_->showStatusWord(static_cast<std::int32_t>(r.number));
        return;
    case ValueRef::Table::None:
        return;
    }
}

void MainWindow::showOptions(bool threePhase) {
    if (threePhase) {
        showThreePhaseLayout();
        if (bigMeasures_)
            bigMeasures_->showThreePhaseLayout();
    } else {
        showOnePhaseLayout();
    }
    // An absent option hides nothing shown for an earlier connection.
    const SourceOptions& o = model_.options();
    if (o.currentRange)
        controls_->showToggle(Toggle::Range, false);
    if (o.output1)
        controls_->showToggle(Toggle::Opt1, false);
}

QLineEdit* MainWindow::field(FieldRef cell) const {
    switch (cell.table) {
    case FieldRef::Table::Measured:
        return measuredField(Quantity(cell.row), cell.column);
    case FieldRef::Table::Setpoint:
        return setpointField(Setting(cell.row), cell.column);
    default:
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

void MainWindow::showStartLayout() {
    measures_->showStartValues();
    setpoints_->showStartValues();
    wave_->showStartValues();
    hardwareStatus_->showStatusWord(0);
}

void MainWindow::showOnePhaseLayout() {
    enableThreePhaseFields(false);
}

void MainWindow::showThreePhaseLayout() {
    enableThreePhaseFields(true);
}
