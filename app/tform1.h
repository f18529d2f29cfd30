// The main window: the control panel of the connected source. It owns the
// command port and the instrument port, the polling timer and the displays;
// every other window reaches the source through it.
//
// GUI thread only. The window's code is split by job: composition
// (tform1_layout.cpp), start-up, menu and end (tform1.cpp), connection and
// polling (tform1_polling.cpp), answer decoding and layouts (tform1_log.cpp),
// setpoints and buttons (tform1_setpoints.cpp).
#pragma once

#include "pollingcycle.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTimer;
class QWidget;
class QFrame;
class TTezComPort;
struct TIoDialogHost;

class TForm1;

// The polling tick's way to the source: the command port on a serial link,
// a write and read-back over GPIB.
class TForm1Link : public TPollingLink {
public:
    explicit TForm1Link(TForm1& Form) : FForm(Form) {}
    void Disconnect() override;
    void SendQuery(const QByteArray& Query) override;
    void SendCommand(const QByteArray& Command) override;

private:
    TForm1& FForm;
};

class TForm1 : public QMainWindow, public TPollingCycle {
    Q_OBJECT
public:
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Start-up, end and menu.
    void FormCreate();
    void FormClose();
    void Button20Click();
    void Start1Click();
    void able1Click();
    void IO1Click();
    void States1Click();
    void Device1Click();
    void About1Click();
    void Terminal1Click();
    void MeasuresBig1Click();
    // What the I/O dialog needs of this window.
    TIoDialogHost IoDialogHost();
    void Panel3Click() {}

    // Connection and polling.
    void DetectPorts();
    void BitBtn7Click(); // connect
    void BitBtn8Click(); // disconnect
    void Timer1Timer();
    void TezComPort1DataAvailable();
    void TezComPort2DataAvailable();

    // Answers and layouts.
    void Log(const QString& TOLOG);
    void SET_START_DISPLAY();
    void SET_ONE_PHASE_DISPLAY();
    void SET_THREE_PHASE_DISPLAY();

    // Setpoints and buttons. Key is the key code; 13 is Enter.
    void SetpointKeyDown(QLineEdit* Edit, int Key);
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn17Click();
    void BitBtn18Click();
    void BitBtn19Click();
    void BitBtn20Click();
    void BitBtn21Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button5Click(); // BitBtn22 "Irms x1  "
    void Button6Click(); // BitBtn23 "Irms x10"
    void Button16Click();
    void Timer3Timer();

    // The field of that object name (measured values, setpoints, gains).
    QLineEdit* Field(const QString& Name) const { return FFields.value(Name); }

    // The operator's connection state.
    bool ISCONNECTED = false;

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* Panel7 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label38 = nullptr;

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QLineEdit* Edit17 = nullptr;
    QLineEdit* Edit18 = nullptr;
    QLineEdit* Edit19 = nullptr;
    QLineEdit* Edit20 = nullptr;
    QLineEdit* Edit21 = nullptr;
    QLineEdit* Edit22 = nullptr;
    QLineEdit* Edit23 = nullptr;
    QLineEdit* Edit24 = nullptr;
    QLineEdit* Edit25 = nullptr;
    QLineEdit* Edit26 = nullptr;
    QLineEdit* Edit27 = nullptr;
    QLineEdit* Edit28 = nullptr;
    QLineEdit* Edit29 = nullptr;
    QLineEdit* Edit30 = nullptr;
    QLineEdit* Edit31 = nullptr;
    QLineEdit* Edit32 = nullptr;
    QLineEdit* Edit33 = nullptr;
    QLineEdit* Edit34 = nullptr;
    QLineEdit* Edit35 = nullptr;
    QLineEdit* Edit36 = nullptr;
    QLineEdit* Edit37 = nullptr;
    QLineEdit* Edit38 = nullptr;
    QLineEdit* Edit39 = nullptr;
    QLineEdit* Edit40 = nullptr;
    QLineEdit* Edit41 = nullptr;
    QLineEdit* Edit42 = nullptr;
    QLineEdit* Edit43 = nullptr;
    QLineEdit* Edit44 = nullptr;
    QLineEdit* Edit45 = nullptr;
    QLineEdit* Edit46 = nullptr;
    QLineEdit* Edit47 = nullptr;
    QLineEdit* Edit48 = nullptr;
    QLineEdit* Edit49 = nullptr;
    QLineEdit* Edit50 = nullptr;
    QLineEdit* Edit51 = nullptr;
    QLineEdit* Edit52 = nullptr;
    QLineEdit* Edit53 = nullptr;

    QPushButton* BitBtn1 = nullptr;  // "Output OFF"
    QPushButton* BitBtn2 = nullptr;  // "Output  ON"
    QPushButton* BitBtn3 = nullptr;  // "AUX ON  "
    QPushButton* BitBtn4 = nullptr;  // "AUX OFF   "
    QPushButton* BitBtn5 = nullptr;  // "Phase ON"
    QPushButton* BitBtn6 = nullptr;  // "Phase OFF"
    QPushButton* BitBtn7 = nullptr;  // "Connection OFF"
    QPushButton* BitBtn8 = nullptr;  // "Connection ON"
    QPushButton* BitBtn9 = nullptr;  // "IP-Auto ON "
    QPushButton* BitBtn10 = nullptr; // "IP-Auto OFF"
    QPushButton* BitBtn11 = nullptr; // C.C. phase 1
    QPushButton* BitBtn12 = nullptr; // C.C. phase 2
    QPushButton* BitBtn13 = nullptr; // C.C. phase 3
    QPushButton* BitBtn14 = nullptr; // O.L. phase 1
    QPushButton* BitBtn15 = nullptr; // O.L. phase 3
    QPushButton* BitBtn16 = nullptr; // O.L. phase 2
    QPushButton* BitBtn17 = nullptr; // "Stop"
    QPushButton* BitBtn18 = nullptr; // "Start Once"
    QPushButton* BitBtn19 = nullptr; // "Start Loop"
    QPushButton* BitBtn20 = nullptr; // "OPT1 OFF"
    QPushButton* BitBtn21 = nullptr; // "OPT1 ON"
    QPushButton* BitBtn22 = nullptr; // "Irms x1  "
    QPushButton* BitBtn23 = nullptr; // "Irms x10"
    QPushButton* Button1 = nullptr;  // key panel: release
    QPushButton* Button2 = nullptr;  // key panel: lock
    QPushButton* Button3 = nullptr;  // "Refresh"
    QPushButton* Button16 = nullptr; // "IP-Clear"
    QPushButton* Button20 = nullptr; // "QUIT"

    TTezComPort* TezComPort1 = nullptr; // the source
    TTezComPort* TezComPort2 = nullptr; // an external instrument
    QTimer* Timer1 = nullptr;           // polling, 60 ms
    QTimer* Timer3 = nullptr;           // IP-Auto, 200 ms
    QMenuBar* MainMenu1 = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildLayout();
    void BuildMenu();
    void ConnectHandlers();
    void ConfigurePorts();
    void ReceiveLine(TTezComPort* Port);
    // A toggle pair shows Shown and hides Hidden.
    static void ShowPair(QPushButton* Shown, QPushButton* Hidden);
    // A switch pair shows the state the source reported.
    static void ShowToggle(bool On, QPushButton* OnButton, QPushButton* OffButton);
    void ShowStatusWord(std::int32_t Status);
    void ShowIdentification(const QString& Trimmed);
    void ShowOptions(const QString& Trimmed);
    // Stop polling and show the disconnected state (the I/O dialog's port
    // change).
    void ShowDisconnected();

    QHash<QString, QLineEdit*> FFields;
    bool FTickRunning = false;
    TForm1Link FLink{*this};
};

extern TForm1* Form1;
