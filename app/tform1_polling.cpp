// The main window's connection and polling: port discovery, connect and
// disconnect, the polling tick and the data handlers of both ports.
#include "tform1.h"

#include "channel.h"
#include "cp1252.h"
#include "identity.h"
#include "tezcomport.h"
#include "tform5.h"
#include "tform6.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

void TForm1Link::Disconnect() {
    FForm.BitBtn8Click();
}

void TForm1Link::SendQuery(const QByteArray& Query) {
    // Over GPIB the answer is read back at once and decoded for this slot; on
    // a serial link it arrives later through the data handler.
    QByteArray Answer;
    if (DirectSend(Query, SERIAL ? nullptr : &Answer) && !SERIAL)
        FForm.Log(FromCp1252(Answer));
}

void TForm1Link::SendCommand(const QByteArray& Command) {
    DirectSend(Command);
}

void TForm1::DetectPorts() {
    PORTLIST.clear();
    TezEnumAccessiblePorts(PORTLIST);
    const QString Count = QString::number(PORTLIST.size());
    for (const QString& N : std::as_const(PORTLIST)) {
        Log("COM" + N + ": port found - Ports: " + Count);
        if (N == PORT_STR && SERIAL) {
            TezComPort1->SetOpen(true);
            PORT_INIT_OK = true;
            Log("COM" + N + ": port opend");
        }
    }
}

void TForm1::BitBtn7Click() {
    if (!SERIAL) {
        OpenDevice(GPIB_ADDR, IO_TYPE);
        if (Form5)
            Form5->ErrBox->clear();
        PORT_INIT_OK = true;
    }
    if (PORT_INIT_OK) {
        Connect();
        Timer1->start();
    }
    BitBtn7->hide();
    BitBtn8->show();
    ISCONNECTED = true;
}

void TForm1::BitBtn8Click() {
    Timer1->stop();
    if (!SERIAL)
        ReleaseGpibDevice();
    ID_STR = QStringLiteral("Disconnected");
    for (QString* S : {&MAN_STR, &MOD_STR, &SER_STR, &REV_STR, &OPT_STR})
        *S = QStringLiteral("---");
    Label15->setText(MOD_STR);
    BitBtn7->show();
    BitBtn8->hide();
    ISCONNECTED = false;
}

void TForm1::Timer1Timer() {
    Tick(FLink);
}

void TForm1::TezComPort1DataAvailable() {
    ReceiveLine(TezComPort1);
}

void TForm1::TezComPort2DataAvailable() {
    ReceiveLine(TezComPort2);
}

void TForm1::ReceiveLine(TTezComPort* Port) {
    const QByteArray Line = Port->ReceiveStr();
    Log(FromCp1252(Line));
    // The test engine reads every line too, untrimmed.
    if (Form6) {
        RECEIVE_STR = Line;
        Form6->RESULT_ACTION();
    }
}
