// "Network port": makes a COM number of the port directory a link to a
// serial port across the network (rfc2217:// or socket://), from the I/O
// dialog's "network port…" entry.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// What the operator chose; an empty Url when they cancelled.
struct NetworkPortChoice {
    int number = 0;
    QString url;
};

class NetworkPortDialog : public QDialog {
    Q_OBJECT
public:
    // Number: the COM number offered (the lowest free one).
    explicit NetworkPortDialog(int number, QWidget* parent = nullptr);

    // The address as the fields make it up.
    QString url() const;
    NetworkPortChoice choice() const;
    // OK: taken when the address is well-formed, else the reason is shown.
    void okClicked();

    QComboBox* kindCombo;
    QLineEdit* hostEdit;
    QSpinBox* tcpPortSpin;
    QSpinBox* numberSpin;
    QLabel* problemLabel;
};

// Shows the dialog modally; the choice, or an empty one.
NetworkPortChoice askNetworkPort(int number, QWidget* parent);
