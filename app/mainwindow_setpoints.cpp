// The main window's setpoint fields and output buttons. None of them talks
// to the source: each queues its command line with the controller, which
// sends it in the end slot of the running measurement cycle, followed by a
// read-back; a newer entry for the same setting replaces one not yet sent.
#include "mainwindow.h"

#include "valuefield.h"

#include "controlspanel.h"
#include "cp1252.h"
#include "setpointcommands.h"
#include "sourcegate.h"
#include "wavepanel.h"

#include <QLineEdit>
#include <QTimer>

using Toggle = ControlsPanel::Toggle;

void MainWindow::setpointKeyDown(QLineEdit* edit, int key) {
    if (key != 13)
        return;
    for (const ValueRef setting : controller_.profile().settableValues()) {
        if (field(setting) != edit)
            continue;
        const CheckedValue checked = checkedSetpointValue(edit->text());
        markSetpointField(edit, checked.error);
        if (!checked.error.isEmpty())
            return;
        const QString command = setpointCommand(controller_.profile(), setting, checked.number);
        // What the gate to the source would refuse is not queued; the field
        // says why.
        const QString refusal = session_.gate().refusal(toCp1252(command));
        markSetpointField(edit, refusal);
        if (!refusal.isEmpty()) {
            showStatusNote(refusal);
            return;
        }
        controller_.queuePanelCommand(command);
        // The read-back of what was sent may show in the field again.
        edit->setModified(false);
        return;
    }
}

void MainWindow::markSetpointField(QLineEdit* edit, const QString& error) {
    edit->setToolTip(error);
    edit->setStyleSheet(error.isEmpty() ? QString()
                                        : QStringLiteral("QLineEdit { border: 2px solid red; }"));
}

void MainWindow::showReadBack(QLineEdit* edit, const QString& text) {
    showValueFieldStale(edit, false);
    // The operator's unfinished entry wins over the read-back.
    if (edit->hasFocus() && edit->isModified())
        return;
    // What the source accepted ends a refused entry's red frame.
    if (!edit->toolTip().isEmpty())
        markSetpointField(edit, QString());
    edit->setText(text);
}

void MainWindow::turnOutputOnClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Output, true));
}
void MainWindow::turnOutputOffClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Output, false));
}
void MainWindow::turnAuxOnClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Aux, true));
}
void MainWindow::turnAuxOffClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Aux, false));
}
void MainWindow::turnPhaseOnClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Phase, true));
}
void MainWindow::turnPhaseOffClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Phase, false));
}

void MainWindow::turnOpt1OnClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Opt1, true));
    controls_->showToggle(Toggle::Opt1, true);
}

void MainWindow::turnOpt1OffClicked() {
    controller_.queuePanelCommand(controller_.profile().switchCommand(Switch::Opt1, false));
    controls_->showToggle(Toggle::Opt1, false);
}

void MainWindow::switchToRangeX10Clicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::RangeX10));
    controls_->showToggle(Toggle::Range, true);
}

void MainWindow::switchToRangeX1Clicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::RangeX1));
    controls_->showToggle(Toggle::Range, false);
}

void MainWindow::ipClearClicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::PeakClear));
}

void MainWindow::lockKeyPanelClicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::LockKeys));
    controls_->showKeyPanelLocked(true);
}

void MainWindow::releaseKeyPanelClicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::ReleaseKeys));
    controls_->showKeyPanelLocked(false);
}

void MainWindow::refreshClicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::Refresh));
}

void MainWindow::waveStopClicked() {
    controller_.queuePanelCommand(controller_.profile().panelCommand(PanelCommand::WaveStop));
    wave_->showPlaying(false);
}

void MainWindow::waveOnceClicked() {
    controller_.queuePanelCommand(
        controller_.profile().panelCommand(PanelCommand::WaveOnce, wave_->waveNumber()));
    wave_->showPlaying(true);
}

void MainWindow::waveLoopClicked() {
    controller_.queuePanelCommand(
        controller_.profile().panelCommand(PanelCommand::WaveLoop, wave_->waveNumber()));
    wave_->showPlaying(true);
}

void MainWindow::turnIpAutoOnClicked() {
    controls_->showToggle(Toggle::IpAuto, true);
    ipAutoTimer->start();
}

void MainWindow::turnIpAutoOffClicked() {
    controls_->showToggle(Toggle::IpAuto, false);
    ipAutoTimer->stop();
}

void MainWindow::ipAutoTick() {
    controller_.requestPeakClear();
}
