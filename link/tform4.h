// "I/O Configuration": the operator chooses the serial port and baud rate or
// GPIB by device name or primary address. Port and baud changes apply to the
// command port at once; "OK" also saves the settings file.
#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the dialog needs of the main window.
struct TIoDialogHost {
    // Echo a line into the terminal transcript.
    std::function<void(const QString& Text)> Log;
    // Stop polling, identity "Disconnected", show "Connection OFF".
    std::function<void()> ShowDisconnected;
};

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(TIoDialogHost Host, QWidget* Parent = nullptr);

    void FormCreate();
    void RadioGroup1Click();
    void ComboBox1Select();
    void ComboBox2Select();
    void Edit1KeyDown(int Key);
    void Edit2KeyDown(int Key);
    void Button2Click();
    void Button1Click();

    QGroupBox* RadioGroup1;
    QRadioButton* RadioButtons[3];
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4;
    QComboBox* ComboBox5;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildLayout();
    void ApplyEnabledStates();
    void ReopenCommandPort(std::int32_t Port);
    // Waits while the event loop keeps running, so windows stay responsive
    // and the port's notifications are handled.
    static void Delay(int MS);

    TIoDialogHost FHost;
};

extern TForm4* Form4;
