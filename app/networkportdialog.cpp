/*
 * Asks for a network serial port and the COM number it is to have, and returns both as one choice.
 * The fields are the only state: the address is put together from them each time it is needed, for
 * the check on OK and again for the result. OK closes the dialog only when that address parses;
 * otherwise the reason appears under the fields and the entries stay for correction.
 */
#include "networkportdialog.h"

#include "guard.h"
#include "netportaddress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

NetworkPortDialog::NetworkPortDialog(int number, QWidget* parent) : QDialog(parent) {
    setObjectName("networkPortDialog");
    setWindowTitle("Network port");
    kindCombo = new QComboBox(this);
    kindCombo->setObjectName("kindCombo");
    // The item's data is the scheme that url() puts in front of the host; the caption is only for
    // display.
    kindCombo->addItem("RFC 2217 (rfc2217://, carries the line settings)", "rfc2217://");
    kindCombo->addItem("raw TCP (socket://, the server's own settings)", "socket://");
    hostEdit = new QLineEdit(this);
    hostEdit->setObjectName("hostEdit");
    hostEdit->setPlaceholderText("portserver-3 or 192.168.7.20");
    tcpPortSpin = new QSpinBox(this);
    tcpPortSpin->setObjectName("tcpPortSpin");
    tcpPortSpin->setRange(1, 65535);
    tcpPortSpin->setValue(2001);
    numberSpin = new QSpinBox(this);
    numberSpin->setObjectName("numberSpin");
    numberSpin->setRange(1, 256);
    numberSpin->setPrefix("COM");
    // Zero or a negative number offers COM1.
    numberSpin->setValue(number > 0 ? number : 1);
    problemLabel = new QLabel(this);
    problemLabel->setObjectName("problemLabel");
    problemLabel->setWordWrap(true);
    problemLabel->hide();

    auto* form = new QFormLayout;
    form->addRow("Kind:", kindCombo);
    form->addRow("Host:", hostEdit);
    form->addRow("TCP port:", tcpPortSpin);
    form->addRow("Port number:", numberSpin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("okButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    // OK goes through okClicked() rather than straight to accept(), so a malformed address keeps
    // the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, guarded([this] { okClicked(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problemLabel);
    layout->addWidget(buttons);
    hostEdit->setFocus();
}

QString NetworkPortDialog::url() const {
    QString host = hostEdit->text().trimmed();
    // An IPv6 address goes in brackets, as the address form has it.
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    return kindCombo->currentData().toString() + host + ':' + QString::number(tcpPortSpin->value());
}

NetworkPortChoice NetworkPortDialog::choice() const {
    return {numberSpin->value(), url()};
}

void NetworkPortDialog::okClicked() {
    QString why;
    if (!parseNetPortUrl(url(), &why)) {
        problemLabel->setText(why);
        problemLabel->show();
        return;
    }
    accept();
}

// After a cancel the number is 0 and the url empty. The choice is read while the dialog, a local
// object, still exists.
NetworkPortChoice askNetworkPort(int number, QWidget* parent) {
    NetworkPortDialog dialog(number, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.choice();
}
