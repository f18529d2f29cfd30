// The main window's answer decoding and its one- and three-phase layouts.
#include "mainwindow.h"

#include "answerdecoder.h"
#include "bigmeasureswindow.h"
#include "recordingcontrol.h"
#include "terminalwindow.h"
#include "valuefield.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void MainWindow::showPair(QPushButton* shown, QPushButton* hidden) {
    shown->show();
    hidden->hide();
}

void MainWindow::showToggle(bool on, QPushButton* onButton, QPushButton* offButton) {
    if (on)
        showPair(onButton, offButton);
    else
        showPair(offButton, onButton);
}

void MainWindow::log(const QString& text) {
    const QString c = trimAnswer(text);
    if (!c.isEmpty() && terminal_)
        terminal_->logLine("> " + c);
}

void MainWindow::showAnswer(const QString& answer) {
    log(answer);
    const QString c = trimAnswer(answer);

    recording->take(polling.slot, c);

    const SlotReading r = slotReading(polling.slot);
    switch (r.kind) {
    case AnswerKind::None:
        break;
    case AnswerKind::Status:
        showStatusWord(statusWord(c));
        polling.statusPending = false;
        break;
    case AnswerKind::OutputToggle:
        showToggle(toggleOn(r.kind, c), turnOutputOffButton, turnOutputOnButton);
        break;
    case AnswerKind::WaveState:
        waveOnceButton->setEnabled(!toggleOn(r.kind, c));
        waveLoopButton->setEnabled(!toggleOn(r.kind, c));
        break;
    case AnswerKind::Measured:
        if (!answerFitsSlot(c))
            break;
        showValueFieldStale(field(r.field), false);
        showValueFieldText(field(r.field), fieldText(r.kind, c));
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
        showToggle(toggleOn(r.kind, c), turnOpt1OffButton, turnOpt1OnButton);
        break;
    case AnswerKind::Setpoint:
    case AnswerKind::Angle:
    case AnswerKind::Gain:
        if (answerFitsSlot(c))
            showReadBack(field(r.field), fieldText(r.kind, c));
        break;
    case AnswerKind::PhaseToggle:
        showToggle(toggleOn(r.kind, c), turnPhaseOffButton, turnPhaseOnButton);
        break;
    case AnswerKind::AuxToggle:
        showToggle(toggleOn(r.kind, c), turnAuxOffButton, turnAuxOnButton);
        break;
    }
}

void MainWindow::showStatusWord(std::int32_t status) {
    for (const StatusIndicator& i : STATUS_INDICATORS)
        findChild<QPushButton*>(i.indicator)->setVisible((status & i.mask) != 0);
}

void MainWindow::showIdentification(const QString& trimmed) {
    SourceIdentity& identity = session_.identity;
    identity.identification = trimmed;
    const Identification id = splitIdentification(trimmed);
    identity.maker = id.manufacturer;
    identity.model = id.model;
    identity.serialNumber = id.serial;
    identity.revision = id.revision;
    modelLabel->setText(identity.model);
}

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
        showPair(switchToRangeX10Button, switchToRangeX1Button);
    if (o.output1)
        showPair(turnOpt1OnButton, turnOpt1OffButton);
}

QLineEdit* MainWindow::field(FieldRef cell) const {
    switch (cell.table) {
    case FieldRef::Table::Measured:
        return measuredFields[cell.row][cell.column - 1];
    case FieldRef::Table::Setpoint:
        return setpointFields[cell.row][cell.column];
    case FieldRef::Table::None:
        break;
    }
    return nullptr;
}

// Every field of the per-phase columns that exist only on a three-phase
// source: phases 2 and 3 of the measured values, the per-phase setpoints and
// gains.
void MainWindow::enableThreePhaseFields(bool on) {
    for (auto& row : measuredFields)
        for (int p = 1; p < PHASE_COUNT; ++p) {
            row[p]->setEnabled(on);
            if (!on)
                row[p]->clear();
        }
    for (auto& row : setpointFields)
        for (int c = 1; c < SETTING_COLUMNS; ++c)
            if (row[c])
                row[c]->setEnabled(on);
}

void MainWindow::showStartLayout() {
    for (auto& row : measuredFields)
        for (QLineEdit* e : row)
            e->setText("0.000");
    for (int s = 0; s < SETTING_COUNT; ++s)
        for (QLineEdit* e : setpointFields[s])
            if (e)
                e->setText(Setting(s) == Setting::Gain ? "0.00" : "0.000");
    settingsPhase1Label->show();
    settingsPhaseAllLabel->hide();
    for (const StatusIndicator& i : STATUS_INDICATORS)
        findChild<QPushButton*>(i.indicator)->hide();
}

void MainWindow::showOnePhaseLayout() {
    polling.setMeasurementLayout(false);
    settingsPhase1Label->show();
    settingsPhaseAllLabel->hide();
    enableThreePhaseFields(false);
}

void MainWindow::showThreePhaseLayout() {
    polling.setMeasurementLayout(true);
    settingsPhase1Label->hide();
    settingsPhaseAllLabel->show();
    enableThreePhaseFields(true);
}
