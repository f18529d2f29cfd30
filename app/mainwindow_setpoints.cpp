// The main window's setpoint fields and output buttons. None of them talks
// to the source: each queues one command line that the polling sends in the
// end slot of the running measurement cycle, followed by a read-back.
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
    for (const SetpointField& f : SETPOINT_FIELDS) {
        if (field(f.field) != edit)
            continue;
        QString value = edit->text();
        if (f.checked) {
            const CheckedValue checked = checkedSetpointValue(value);
            markSetpointField(edit, checked.error);
            if (!checked.error.isEmpty())
                return;
            value = checked.number;
        }
        const QString command = setpointCommand(f, value);
        // What the gate to the source would refuse is not queued; the field
        // says why.
        const QString refusal = session_.gate().refusal(toCp1252(command));
        markSetpointField(edit, refusal);
        if (!refusal.isEmpty()) {
            showStatusNote(refusal);
            return;
        }
        polling.queueCommand(command);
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
    polling.queueCommand("OUTP,1\n");
}
void MainWindow::turnOutputOffClicked() {
    polling.queueCommand("OUTP,0\n");
}
void MainWindow::turnAuxOnClicked() {
    polling.queueCommand("OUTP:AUX,1\n");
}
void MainWindow::turnAuxOffClicked() {
    polling.queueCommand("OUTP:AUX,0\n");
}
void MainWindow::turnPhaseOnClicked() {
    polling.queueCommand("OUTP:PHASON,1\n");
}
void MainWindow::turnPhaseOffClicked() {
    polling.queueCommand("OUTP:PHASON,0\n");
}

void MainWindow::turnOpt1OnClicked() {
    polling.queueCommand("OUTP:OT1,1\n");
    controls_->showToggle(Toggle::Opt1, true);
}

void MainWindow::turnOpt1OffClicked() {
    polling.queueCommand("OUTP:OT1,0\n");
    controls_->showToggle(Toggle::Opt1, false);
}

void MainWindow::switchToRangeX10Clicked() {
    polling.queueCommand("SOUR:CURRRNG,1\n");
    controls_->showToggle(Toggle::Range, true);
}

void MainWindow::switchToRangeX1Clicked() {
    polling.queueCommand("SOUR:CURRRNG,0\n");
    controls_->showToggle(Toggle::Range, false);
}

void MainWindow::ipClearClicked() {
    polling.queueCommand("SOUR:CURRCLR\n");
}

void MainWindow::lockKeyPanelClicked() {
    polling.queueCommand("SYST:RWL\n");
    controls_->showKeyPanelLocked(true);
}

void MainWindow::releaseKeyPanelClicked() {
    polling.queueCommand("SYST:LOC\n");
    controls_->showKeyPanelLocked(false);
}

void MainWindow::refreshClicked() {
    polling.queueCommand("*idn?\n");
}

void MainWindow::waveStopClicked() {
    polling.queueCommand("WAVE:STOP\n");
    wave_->showPlaying(false);
}

void MainWindow::waveOnceClicked() {
    polling.queueCommand("WAVE:ONCE," + wave_->waveNumber() + "\n");
    wave_->showPlaying(true);
}

void MainWindow::waveLoopClicked() {
    polling.queueCommand("WAVE:LOOP," + wave_->waveNumber() + "\n");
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
    polling.peakClearPending = true;
}
