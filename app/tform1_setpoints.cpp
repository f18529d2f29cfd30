// The main window's setpoint fields and output buttons. None of them talks
// to the source: each queues one command line that the polling sends in the
// end slot of the running measurement cycle, followed by a read-back.
#include "tform1.h"

#include "setpointcommands.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Acts on key code 13, the carriage return, and finds the command by the field's object name. A
// field without a row in SETPOINT_FIELDS queues nothing.
void TForm1::SetpointKeyDown(QLineEdit* Edit, int Key) {
    if (Key != 13)
        return;
    for (const TSetpointField& F : SETPOINT_FIELDS) {
        if (Edit->objectName() != QLatin1String(F.Field))
            continue;
        // The checked text goes back into the field first, because the command below is built from
        // the field: what is shown and what is sent stay the same.
        if (F.Checked)
            Edit->setText(CheckedSetpointText(Edit->text()));
        QueueCommand(SetpointCommand(F, Edit->text()));
        return;
    }
}

// The button pair is not swapped here. It changes in Log once the read-back reports the new state.
void TForm1::BitBtn1Click() {
    QueueCommand("OUTP,1\n");
}
void TForm1::BitBtn2Click() {
    QueueCommand("OUTP,0\n");
}
void TForm1::BitBtn4Click() {
    QueueCommand("OUTP:AUX,1\n");
}
void TForm1::BitBtn3Click() {
    QueueCommand("OUTP:AUX,0\n");
}
void TForm1::BitBtn6Click() {
    QueueCommand("OUTP:PHASON,1\n");
}
void TForm1::BitBtn5Click() {
    QueueCommand("OUTP:PHASON,0\n");
}

// Unlike the main output, this pair swaps at once, and Log sets it again from the Opt1Toggle
// answer.
void TForm1::BitBtn20Click() {
    QueueCommand("OUTP:OT1,1\n");
    ShowPair(BitBtn21, BitBtn20);
}

void TForm1::BitBtn21Click() {
    QueueCommand("OUTP:OT1,0\n");
    ShowPair(BitBtn20, BitBtn21);
}

void TForm1::Button5Click() {
    // Log has no toggle case for the current range, so the click itself has to swap the pair.
    QueueCommand("SOUR:CURRRNG,1\n");
    ShowPair(BitBtn23, BitBtn22);
}

void TForm1::Button6Click() {
    QueueCommand("SOUR:CURRRNG,0\n");
    ShowPair(BitBtn22, BitBtn23);
}

void TForm1::Button16Click() {
    QueueCommand("SOUR:CURRCLR\n");
}

void TForm1::Button2Click() {
    QueueCommand("SYST:RWL\n");
    Button2->setEnabled(false);
    Button2->hide();
    Button1->show();
    Button1->setEnabled(true);
}

void TForm1::Button1Click() {
    QueueCommand("SYST:LOC\n");
    Button1->setEnabled(false);
    Button1->hide();
    Button2->show();
    Button2->setEnabled(true);
}

void TForm1::Button3Click() {
    QueueCommand("*idn?\n");
}

void TForm1::BitBtn17Click() {
    QueueCommand("WAVE:STOP\n");
    BitBtn18->setEnabled(true);
    BitBtn19->setEnabled(true);
}

void TForm1::BitBtn18Click() {
    QueueCommand("WAVE:ONCE," + Edit19->text() + "\n");
    // Both starts stay disabled until BitBtn17 stops the wave or a WaveState answer reads off.
    BitBtn18->setEnabled(false);
    BitBtn19->setEnabled(false);
}

void TForm1::BitBtn19Click() {
    QueueCommand("WAVE:LOOP," + Edit19->text() + "\n");
    BitBtn18->setEnabled(false);
    BitBtn19->setEnabled(false);
}

void TForm1::BitBtn10Click() {
    BitBtn10->hide();
    BitBtn9->show();
    Timer3->start();
}

void TForm1::BitBtn9Click() {
    BitBtn9->hide();
    BitBtn10->show();
    Timer3->stop();
}

void TForm1::Timer3Timer() {
    // Only raises a flag and queues nothing. Stopping Timer3 does not lower a flag already raised.
    DO_IPCLR_CMD = true;
}
