/*
 * Builds one connection to a source: a serial link, an instrument link and a GPIB link, with one
 * gate in front of the two that lead to the source. Settings flow from the file through
 * loadSettings() into applySettings(), which passes the port and device on to the links. After
 * that command() picks the link from settings.ioType at each call, so a changed type takes effect
 * at once. The gate's knowledge of the source is dropped whenever a link hangs up or settings are
 * applied.
 */
#include "session.h"

#include "clock.h"
#include "comport.h"
#include "conversions.h"
#include "gpib32.h"
#include "gpiblink.h"
#include "gpibqueue.h"
#include "seriallink.h"

#include <QFileInfo>

namespace {

Link* serialPortLink(std::int32_t portNumber, const Clock& clock, QObject* parent) {
    return new SerialLink(portNumber, clock, parent);
}

} // namespace

Session::Session(QObject* parent) : Session(systemClock(), {}, parent) {}

// The queue is made in the initializer list because GpibLink takes a reference to it in the body.
Session::Session(const Clock& clock, LineLinkFactory factory, QObject* parent)
    : QObject(parent), clock_(clock), gpibQueue_(std::make_unique<GpibQueue>()) {
    if (!factory)
        factory = serialPortLink;
    serial_ = factory(PORT_NUMBER_DEFAULT, clock, this);
    instrument_ = factory(INSTRUMENT_PORT_NUMBER, clock, this);
    // The casts give nullptr for links of another kind, so each later use of a port tests its
    // pointer first.
    serialPort_ = qobject_cast<SerialLink*>(serial_);
    instrumentPort_ = qobject_cast<SerialLink*>(instrument_);
    gpib_ = new GpibLink(*gpibQueue_, clock, this);
    if (serialPort_)
        serialPort_->port().setObjectName("sourcePort");
    if (instrumentPort_)
        instrumentPort_->port().setObjectName("instrumentPort");
    connect(gpib_, &GpibLink::diagnostic, this, &Session::diagnostic);
    for (Link* link : {static_cast<Link*>(serial_), static_cast<Link*>(gpib_)}) {
        link->setGate(&gate_);
        // A source that went away may come back with another sequence.
        connect(link, &Link::hungUp, this, [this] { gate_.forget(); });
    }
}

Session::~Session() {
    // Lets the posted GPIB calls finish while the device they use is alive;
    // their results are dropped.
    gpibQueue_.reset();
    // Close the ports first: no answer may reach a half-destroyed session.
    delete serial_;
    // Deleting a child takes it off the parent's list, so QObject's destructor does not delete it
    // again. The GPIB link is left to that destructor.
    delete instrument_;
}

QString Session::loadSettings(const QString& file) {
    const QString path = file.isEmpty() ? settingsLocation.locate() : file;
    if (!file.isEmpty())
        settingsLocation.setFile(file);
    QString note = loadSettingsFile(path, settings);
    if (file.isEmpty() && !settingsLocation.ignoredNote().isEmpty())
        note = note.isEmpty() ? settingsLocation.ignoredNote()
                              : settingsLocation.ignoredNote() + QLatin1Char('\n') + note;
    // Must come before applySettings(), which hands deviceName to the GPIB device.
    settings.deviceName = settings.gpibName;
    applySettings();
    return note;
}

void Session::applySettings() {
    const std::int32_t port = strToInt(settings.port);
    if (serialPort_)
        serialPort_->port().setPort(port);
    gpib_->setDevice(settings.ioType, settings.gpibAddress, settings.deviceName);
    // The settings may lead to another source.
    gate_.forget();
}

// The library is loaded only after a successful probe, and a result of 0 from loadDLL() counts as
// success. The answer is read back from the device, as gpibAvailable() does.
bool Session::probeGpib(bool keepLoaded) {
    bool usable = probeGpibLibrary([this](const QString& line) { emit diagnostic(line); });
    if (usable && keepLoaded)
        usable = loadDLL() == 0;
    gpib_->device().setLibraryLoaded(usable);
    return gpib_->device().libraryLoaded();
}

Link& Session::command() {
    if (commandIsSerial())
        return *serial_;
    return *gpib_;
}

const Link& Session::command() const {
    return const_cast<Session*>(this)->command();
}

bool Session::commandIsSerial() const {
    return settings.ioType == IO_SERIAL;
}

bool Session::gpibAvailable() const {
    return gpib_->device().libraryLoaded();
}

std::int32_t Session::instrumentPortNumber() const {
    return instrumentPort_ ? instrumentPort_->port().port() : INSTRUMENT_PORT_NUMBER;
}

bool Session::instrumentIsSource() const {
    // Links of another kind (a test's fakes) have no port to compare.
    if (!serialPort_ || !instrumentPort_)
        return instrument_ == serial_;
    if (instrumentPort_->port().port() == serialPort_->port().port())
        return true;
    // canonicalFilePath() resolves links and is empty for a missing file. Ports 2 and 3 whose
    // paths both resolve to /dev/ttyUSB0 are thus the same source, while two missing devices do
    // not match as two empty texts.
    const QString source = QFileInfo(serialPort_->path()).canonicalFilePath();
    return !source.isEmpty() && QFileInfo(instrumentPort_->path()).canonicalFilePath() == source;
}

bool Session::gpibAddressIsSource(std::int32_t address) const {
    return settings.ioType == IO_GPIB_BY_NAME || address == settings.gpibAddress;
}
