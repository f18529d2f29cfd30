/*
 * Lets the operator choose the line to the source and applies most choices at once: an IO type,
 * port or baud rate acts on the session as soon as it is picked, and OK adds the GPIB entries,
 * closes the lines not used and saves the settings. The port box is filled from the session's port
 * list and refreshed when a background survey reports something new. For a network port a timer
 * tries to open the connection, then a probe measures its round trip for the label below. Slots
 * run through a guard, and code here throws to report a refused choice.
 */
#include "ioconfigdialog.h"

#include "comport.h"
#include "conversions.h"
#include "gpiblink.h"
#include "guard.h"
#include "portchoices.h"
#include "portnames.h"
#include "roundtripprobe.h"
#include "seriallink.h"
#include "session.h"
#include "settings.h"
#include "settingslocation.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {
// eventFilter() maps the keypad's Enter to this key, so the key handlers compare with one value.
constexpr int enterKey = Qt::Key_Return;
// Port box item data: the number an "assign to COM<N>" entry would get, and
// the mark of the "network port…" entry.
constexpr int assignNumberRole = Qt::UserRole + 1;
constexpr int networkEntryRole = Qt::UserRole + 2;
// How often a network port's connection is looked at, and how many answers
// its round trip is the median of.
constexpr int networkWatchMs = 100;
constexpr int roundTripQueries = 5;
const QString DOT = QStringLiteral(" \u00b7 ");

// The case without answers comes first, as there is no median to show. A median of 12.34 ms from 5
// answers with a longest of 20 ms reads as round trip 12.3 ms (median of 5 *idn? answers, longest
// 20.0 ms).
QString roundTripText(const QString& url, const RoundTrip& trip) {
    if (trip.answered == 0)
        return url + DOT + "no answer to *idn?";
    return url + DOT +
           QStringLiteral("round trip %1 ms (median of %2 *idn? answers, longest %3 ms)")
               .arg(trip.medianMs, 0, 'f', 1)
               .arg(trip.answered)
               .arg(trip.maxMs, 0, 'f', 1);
}

// The boxes are editable so that they can show a text without a matching item, such as a port
// missing from the list or the fixed values of the disabled boxes.
QComboBox* newCombo(QWidget* parent, const char* name, bool enabled) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // Typed text is never added to the list: only a listed item is a choice.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setEnabled(enabled);
    box->setMinimumWidth(110);
    return box;
}
} // namespace

// The timer is created before the fields are filled, because fillFromSettings() ends in
// watchNetworkPort(), which starts or stops it. The box first shows the ports the session already
// knows; the survey corrects them later.
IoConfigDialog::IoConfigDialog(Session& session, IoDialogHost host, QWidget* parent)
    : QDialog(parent), session_(session), host_(std::move(host)) {
    setObjectName("ioConfigDialog");
    setWindowTitle("I/O Configuration");
    networkWatch_ = new QTimer(this);
    networkWatch_->setInterval(networkWatchMs);
    connect(networkWatch_, &QTimer::timeout, this, guarded([this] { networkWatchTick(); }));
    buildLayout();
    tezGuard([this] { fillFromSettings(); });
    // What is plugged in may have changed since the program started: looked
    // up anew at every opening, without making the window wait for it.
    surveyPortsInBackground(
        host_.listPorts, host_.listSerialDevices, this,
        [this](const PortSurvey& survey) { tezGuard([&] { takeSurvey(survey); }); });
}

// Merges the surveyed numbers with the ports held open here, and refills the box only when ports
// or devices differ from what it shows.
void IoConfigDialog::takeSurvey(const PortSurvey& survey) {
    surveyed_ = true;
    // The probe cannot open the ports this program holds; they stay listed.
    QList<int> held;
    // Either link may be null, when that line is no serial port.
    for (const SerialLink* link : {session_.serialPort(), session_.instrumentPort()})
        if (link && link->port().open())
            held.append(link->port().port());
    const QStringList ports = portsWithHeld(survey.portNumbers, held);
    if (ports == session_.portList && survey.devices == devices_)
        return; // nothing new: the box stays as the operator may be using it
    // Both lists are stored before the refill, since fillPortBox() reads them and not the survey.
    session_.portList = ports;
    devices_ = survey.devices;
    fillPortBox();
}

void IoConfigDialog::buildLayout() {
    ioTypeGroup = new QGroupBox("IO Type", this);
    ioTypeGroup->setObjectName("ioTypeGroup");
    auto* radioLayout = new QVBoxLayout(ioTypeGroup);
    // The position of a caption is the value of settings.ioType: 0 serial, 1 GPIB by name, 2 GPIB
    // by address. ioTypeClicked(), applyEnabledStates() and okClicked() rely on this order.
    const char* captions[3] = {"Serial", "GPIB Device Name", "GPIB Address"};
    for (int i = 0; i < 3; ++i) {
        ioTypeButtons[i] = new QRadioButton(captions[i], ioTypeGroup);
        ioTypeButtons[i]->setObjectName(QString("ioTypeButton%1").arg(i));
        radioLayout->addWidget(ioTypeButtons[i]);
        connect(ioTypeButtons[i], &QRadioButton::clicked, this,
                guarded([this] { ioTypeClicked(); }));
    }

    serialLabel = new QLabel("Serial I/O", this);
    serialLabel->setObjectName("serialLabel");
    portCombo = newCombo(this, "portCombo", true);
    // The list shows what each number reaches beside it.
    portCombo->setModel(new QStandardItemModel(0, 2, portCombo));
    // The default popup of a combo box shows a single column; a tree view without root decoration
    // shows both as a plain table.
    auto* portView = new QTreeView(portCombo);
    portView->setRootIsDecorated(false);
    portView->setHeaderHidden(true);
    portView->setAllColumnsShowFocus(true);
    portView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    portCombo->setView(portView);
    baudCombo = newCombo(this, "baudCombo", true);
    dataBitsCombo = newCombo(this, "dataBitsCombo", false);
    parityCombo = newCombo(this, "parityCombo", false);
    stopBitsCombo = newCombo(this, "stopBitsCombo", false);
    auto* serial = new QFormLayout;
    serial->addRow(serialLabel);
    serial->addRow("Port:", portCombo);
    serial->addRow("Baud:", baudCombo);
    serial->addRow("Databits:", dataBitsCombo);
    serial->addRow("Parity:", parityCombo);
    serial->addRow("Stopbits:", stopBitsCombo);
    networkLabel = new QLabel(this);
    networkLabel->setObjectName("networkLabel");
    networkLabel->setWordWrap(true);
    networkLabel->hide();

    gpibAddressEdit = new QLineEdit(this);
    gpibAddressEdit->setObjectName("gpibAddressEdit");
    gpibNameEdit = new QLineEdit(this);
    gpibNameEdit->setObjectName("gpibNameEdit");
    // The filter hands Enter in these two fields to their key handlers, which store the text.
    gpibAddressEdit->installEventFilter(this);
    gpibNameEdit->installEventFilter(this);
    auto* gpib = new QFormLayout;
    gpib->addRow(new QLabel("GPIB", this));
    gpib->addRow("Address:", gpibAddressEdit);
    gpib->addRow("Device Name:", gpibNameEdit);

    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    closeButton = new QPushButton("Close", this);
    closeButton->setObjectName("closeButton");
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in a text field would
    // then press one of them while the operator only meant to confirm the entry.
    okButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(ioTypeGroup);
    left->addLayout(gpib);
    left->addStretch();
    columns->addLayout(left);
    columns->addLayout(serial);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(closeButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(columns);
    main->addWidget(networkLabel);
    main->addLayout(buttons);
    setMinimumSize(370, 230);

    // Only a choice from the list changes port or rate; typing does not.
    connect(portCombo, &QComboBox::activated, this, guarded([this] { portSelected(); }));
    // activated comes from the operator's choice alone, so setting the index from code while a box
    // is filled does not reopen the port.
    connect(baudCombo, &QComboBox::activated, this, guarded([this] { baudSelected(); }));
    connect(portCombo->lineEdit(), &QLineEdit::returnPressed, this,
            guarded([this] { portTextEntered(); }));
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okClicked(); }));
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { closeClicked(); }));
}

void IoConfigDialog::fillFromSettings() {
    fillPortBox();

    baudCombo->clear();
    baudCombo->addItems({"9600", "19200", "38400", "57600", "115200"});
    baudCombo->setCurrentIndex(baudCombo->findText("19200"));

    dataBitsCombo->clear();
    // This box and the two below hold no items and are disabled; their texts only inform.
    dataBitsCombo->setEditText("8");
    parityCombo->clear();
    parityCombo->setEditText("None");
    stopBitsCombo->clear();
    stopBitsCombo->setEditText("1");

    gpibAddressEdit->setText(QString::number(session_.settings.gpibAddress));
    gpibNameEdit->setText(session_.settings.gpibName);

    // Without a driver library the GPIB choices cannot be made, but a saved
    // GPIB setting is kept: the same settings file may serve a PC that has
    // the driver. Only choosing serial here changes it.
    ioTypeButtons[1]->setEnabled(session_.gpibAvailable());
    ioTypeButtons[2]->setEnabled(session_.gpibAvailable());
    // Any other saved value would index past the three buttons, so it leaves them all unchecked.
    if (session_.settings.ioType >= 0 && session_.settings.ioType <= 2)
        ioTypeButtons[session_.settings.ioType]->setChecked(true);
    applyEnabledStates();
    watchNetworkPort();
}

// Rebuilds the list from the session's ports and the known devices. Entries that still need a
// number carry it as item data and the network entry carries a mark; portSelected() tells the
// kinds apart by that data, and ordinary ports have neither.
void IoConfigDialog::fillPortBox() {
    auto* model = static_cast<QStandardItemModel*>(portCombo->model());
    portCombo->clear();
    for (const PortChoice& choice : tezPortChoices(session_.portList, devices_)) {
        auto* name = new QStandardItem(choice.text);
        name->setToolTip(choice.path);
        if (choice.assign)
            name->setData(choice.number, assignNumberRole);
        // The path goes into the tooltip of both columns; assignSelectedPort() reads the target
        // back from there, so the tooltip is more than decoration.
        auto* details = new QStandardItem(choice.details);
        details->setToolTip(choice.path);
        model->appendRow({name, details});
    }
    auto* network = new QStandardItem(QStringLiteral("network port\u2026"));
    network->setData(true, networkEntryRole);
    network->setToolTip("A port across the network, behind a serial device server");
    model->appendRow({network, new QStandardItem("rfc2217:// or socket:// address")});
    // The current item, not only the text: a text that differs from the
    // current item would be taken as a choice when the box loses focus.
    showCurrentPort();
    // Wide enough for both columns when it drops down.
    QAbstractItemView* view = portCombo->view();
    // Two columns of 80 and 200 pixels with a frame of 1 give 80 + 200 + 2 + 16 = 298.
    view->setMinimumWidth(view->sizeHintForColumn(0) + view->sizeHintForColumn(1) +
                          2 * view->frameWidth() + 16);
}

// Gives the chosen adapter its number. Number and target are read first, because the refill at the
// end replaces the items, and the list changes only after the assignment has returned. The port in
// use stays the same until the new entry is chosen.
void IoConfigDialog::assignSelectedPort() {
    const int index = portCombo->currentIndex();
    const int number = portCombo->itemData(index, assignNumberRole).toInt();
    const QString target = portCombo->itemData(index, Qt::ToolTipRole).toString();
    tezAssignPort(number, target);
    session_.portList.append(QString::number(number));
    // Compared as numbers: as text, 10 would come before 2.
    std::sort(session_.portList.begin(), session_.portList.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    if (host_.log)
        host_.log("COM" + QString::number(number) + ": assigned to " + target);
    fillPortBox();
}

// Asks for a number and an address, through the host's hook if it has one, else with the dialog.
// An empty address means that nothing was chosen, and the box goes back to the port in use.
void IoConfigDialog::addNetworkPort() {
    const int offered = tezFreePortNumber(session_.portList, devices_);
    const NetworkPortChoice choice =
        host_.askNetworkPort ? host_.askNetworkPort(offered) : askNetworkPort(offered, this);
    if (choice.url.isEmpty()) {
        showCurrentPort();
        return;
    }
    // The box would otherwise keep showing the network entry as if it were the port; it is put
    // back and the error goes on to the caller.
    try {
        tezAssignNetworkPort(choice.number, choice.url);
    } catch (const std::exception&) {
        showCurrentPort();
        throw;
    }
    const QString number = QString::number(choice.number);
    // The chosen number need not be the one offered and may be listed already, so it is added only
    // when missing.
    if (!session_.portList.contains(number))
        session_.portList.append(number);
    std::sort(session_.portList.begin(), session_.portList.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    if (host_.log)
        host_.log("COM" + number + ": assigned to " + choice.url);
    fillPortBox();
}

// Starts the watch over for the port now in use; called after each change of port or rate. The old
// probe is deleted first, so its result cannot overwrite the text of the new connection.
void IoConfigDialog::watchNetworkPort() {
    delete probe_;
    probe_ = nullptr;
    const SerialLink* link = session_.serialPort();
    // The address stays empty for a GPIB setting, a line that is no serial port or a port with no
    // network target; the label is then hidden and the timer stopped.
    const QString url = session_.settings.ioType == 0 && link
                            ? tezPortNetworkTarget(link->port().port())
                            : QString();
    if (url.isEmpty()) {
        networkWatch_->stop();
        networkLabel->hide();
        return;
    }
    showNetworkText(url);
    networkWatch_->start();
    // The first look is taken at once instead of one interval later.
    networkWatchTick();
}

void IoConfigDialog::showNetworkText(const QString& text) {
    // A waiting connection reports the same text at every tick, and this spares the dialog a new
    // layout each time. isVisibleTo() is used because isVisible() is false until the dialog itself
    // is on screen.
    if (text == networkLabel->text() && networkLabel->isVisibleTo(this))
        return;
    networkLabel->setText(text);
    networkLabel->show();
    // The dialog grows for the lines the text takes.
    adjustSize();
}

// One step of the watch: while the link is closed it tries to open it and shows the reason when
// that fails; once it is open, the timer stops and a single probe is started.
void IoConfigDialog::networkWatchTick() {
    SerialLink* port = session_.serialPort();
    if (!port) {
        networkWatch_->stop();
        return;
    }
    SerialLink& link = *port;
    const QString url = tezPortNetworkTarget(link.port().port());
    QString why;
    if (!link.isOpen() && !link.open(&why)) {
        showNetworkText(url + DOT + why);
        // If waiting can help, the timer keeps running and the next tick tries again; otherwise
        // the reason stays on the label.
        if (!link.waitingHelps())
            networkWatch_->stop();
        return;
    }
    networkWatch_->stop();
    if (probe_)
        return;
    showNetworkText(url + DOT + "measuring the round trip\u2026");
    // The probe is a child of the dialog, so it goes when the dialog does. Its callback holds a
    // copy of the address, because the local one is gone when the answers arrive.
    probe_ = new RoundTripProbe(link, "*idn?\n", roundTripQueries, 1000, this);
    probe_->start(
        [this, url](const RoundTrip& trip) { showNetworkText(roundTripText(url, trip)); });
}

// Follows settings.ioType and not the buttons, so the setting must be changed before this is
// called.
void IoConfigDialog::applyEnabledStates() {
    portCombo->setEnabled(session_.settings.ioType == 0);
    gpibAddressEdit->setEnabled(session_.settings.ioType == 2);
    gpibNameEdit->setEnabled(session_.settings.ioType == 1);
}

// Takes effect at once in the session; Close does not take it back.
void IoConfigDialog::ioTypeClicked() {
    for (int i = 0; i < 3; ++i) {
        if (ioTypeButtons[i]->isChecked())
            session_.settings.ioType = i;
    }
    session_.applySettings();
    applyEnabledStates();
}

// Handles three kinds of entry: one still to be numbered, the network entry, and a port to switch
// to. The first two only extend the list and return, leaving the port in use alone.
void IoConfigDialog::portSelected() {
    // An adapter without a number gets one, and so does a network port;
    // choosing it is a second step.
    if (portCombo->itemData(portCombo->currentIndex(), assignNumberRole).isValid()) {
        assignSelectedPort();
        return;
    }
    if (portCombo->itemData(portCombo->currentIndex(), networkEntryRole).toBool()) {
        addNetworkPort();
        return;
    }
    // Kept for the log, as the setting is overwritten on the next line.
    const QString oldPort = session_.settings.port;
    // Skips the letters COM and takes up to three digits, so COM12 gives 12.
    session_.settings.port = portCombo->currentText().mid(3, 3);
    if (host_.showDisconnected)
        host_.showDisconnected();
    if (host_.log)
        host_.log("COM" + oldPort + ": port closed");
    reopenCommandPort(strToInt(session_.settings.port));
    // A network port connects in the background: opened once it has.
    const ComPort& port = commandPort();
    if (host_.log)
        host_.log("COM" + session_.settings.port +
                  (port.open() ? QStringLiteral(": port opened") : ": " + port.openingText()));
    watchNetworkPort();
}

// Shows the port in the settings again. If COM7 is not listed, findText() gives -1 and no item is
// current, but the text COM7 is still shown.
void IoConfigDialog::showCurrentPort() {
    const QString text = "COM" + session_.settings.port.left(3);
    portCombo->setCurrentIndex(portCombo->findText(text));
    portCombo->setEditText(text);
}

void IoConfigDialog::portTextEntered() {
    const QString typed = portCombo->currentText();
    // A listed port typed in full is taken by the box itself as a choice.
    if (portCombo->findText(typed) >= 0)
        return;
    // Put back before throwing, so the box does not keep a name that is not in use.
    showCurrentPort();
    throw std::runtime_error(QStringLiteral("'%1' is not a port of the list; COM%2 stays in use.")
                                 .arg(typed, session_.settings.port)
                                 .toStdString());
}

// Throws instead of returning null, so callers can use the reference without a check of their own.
ComPort& IoConfigDialog::commandPort() {
    SerialLink* link = session_.serialPort();
    if (!link)
        throw std::runtime_error("The source's line is no serial port: nothing to configure.");
    return link->port();
}

// Sets the rate on the port only and writes nothing to the settings. The port is closed while the
// rate changes and reopened after a short pause.
void IoConfigDialog::baudSelected() {
    const std::int32_t rate = strToInt(baudCombo->currentText());
    ComPort& port = commandPort();
    port.setOpen(false);
    port.setBaudrate(rate);
    delay(100);
    port.setOpen(true);
    // Reopening ends the old connection, so a network port is measured anew.
    watchNetworkPort();
}

// Closes the port before changing its number, then pauses before opening the new one.
void IoConfigDialog::reopenCommandPort(std::int32_t number) {
    ComPort& port = commandPort();
    port.setOpen(false);
    port.setPort(number);
    delay(100);
    port.setOpen(true);
}

// Only Enter stores the address. Text typed without it is taken by okClicked(), and there only
// when GPIB by address is selected.
void IoConfigDialog::gpibAddressKeyDown(int key) {
    if (key == enterKey)
        session_.settings.gpibAddress = strToInt(gpibAddressEdit->text());
}

void IoConfigDialog::gpibNameKeyDown(int key) {
    if (key == enterKey) {
        session_.settings.gpibName = gpibNameEdit->text();
        // Both settings hold the same name and are changed together, here and in okClicked().
        session_.settings.deviceName = session_.settings.gpibName;
    }
}

// Commits the GPIB name whatever the IO type, brings the lines into the chosen state, then applies
// and saves. accept() comes last, so an exception in an earlier step does not close the dialog as
// accepted.
void IoConfigDialog::okClicked() {
    session_.settings.gpibName = gpibNameEdit->text();
    session_.settings.deviceName = session_.settings.gpibName;
    switch (session_.settings.ioType) {
    case 0:
        // The port in use stays as it is: reopening it would only lose
        // what the source is sending.
        if (!session_.serial().isOpen() || commandPort().port() != strToInt(session_.settings.port))
            reopenCommandPort(strToInt(session_.settings.port));
        break;
    case 1:
        // With either GPIB choice the serial line is not used and is released.
        session_.serial().close();
        break;
    case 2:
        session_.settings.gpibAddress = strToInt(gpibAddressEdit->text());
        session_.serial().close();
        break;
    default:
        break;
    }
    // Without the library no descriptor was ever opened.
    if (session_.gpibAvailable())
        session_.gpib().close();
    session_.applySettings();
    session_.settingsLocation.save(session_.settings);
    accept();
}

// Leaves out what okClicked() does, above all its save. A port, rate or IO type picked earlier has
// already been applied and stays so.
void IoConfigDialog::closeClicked() {
    reject();
}

bool IoConfigDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == gpibAddressEdit || watched == gpibNameEdit)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The main Return key and the keypad's Enter have different key codes.
        const int normalised = key == Qt::Key_Enter ? Qt::Key_Return : key;
        if (watched == gpibAddressEdit)
            tezGuard([&] { gpibAddressKeyDown(normalised); });
        else
            tezGuard([&] { gpibNameKeyDown(normalised); });
    }
    // The key press is passed on after the handlers have seen it, so typing in the fields works as
    // usual.
    return QDialog::eventFilter(watched, event);
}

// Waits with an event loop of its own, so the window stays responsive. Other slots and timers,
// networkWatchTick() among them, can therefore run before it returns, and callers must allow for
// that.
void IoConfigDialog::delay(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
