// One connection to one source: the settings it was made with, the command
// link (serial or GPIB, as configured) and the instrument port, the GPIB
// queue, the clock every part of it reads, the ports found, and the gate
// every line to the source passes (on both links to it; the instrument port
// has none). The window, the headless runner and the recorder each make
// their own; the source's state lives in the control core's model, not here.
//
// The line links (the source's serial link and the instrument port) are
// made by a factory: serial ports by default, a fake in tests. A transport
// chosen by the settings would be chosen there too.
//
// Thread rules: GUI thread only. The GPIB queue's worker touches only the
// GPIB device, and is joined before the links go.
#pragma once

#include "settings.h"
#include "settingslocation.h"
#include "sourcegate.h"
#include "stationsettings.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class Clock;
class GpibLink;
class GpibQueue;
class Link;
class SerialLink;

class Session : public QObject {
    Q_OBJECT
public:
    // Makes a line link for COM PortNumber, paced by Clock and owned by
    // Parent (the session).
    using LineLinkFactory =
        std::function<Link*(std::int32_t portNumber, const Clock& clock, QObject* parent)>;
    // The instrument port's COM number.
    static constexpr std::int32_t INSTRUMENT_PORT_NUMBER = 3;

    // Serial ports on the system clock.
    explicit Session(QObject* parent = nullptr);
    // Links from Factory (serial ports when empty), every time from Clock,
    // which must outlive the session.
    Session(const Clock& clock, LineLinkFactory factory, QObject* parent = nullptr);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the settings file (the located one when File is empty) and
    // takes its transport; returns the file's note (a port number out of
    // range, a current folder's file passed over), empty when all was well.
    QString loadSettings(const QString& file = {});
    // Takes Settings' transport, port and device: the command link follows.
    void applySettings();
    // Probes the GPIB driver library; true when GPIB can be used. KeepLoaded
    // loads it for good at once (a run that is about to use it).
    bool probeGpib(bool keepLoaded = false);

    ConnectionSettings settings;
    SettingsLocation settingsLocation;
    // The station's limits and safe state; no limits until a station file
    // is loaded into it.
    StationSettings station;
    // The COM numbers found that can be opened, as text.
    QStringList portList;

    // Where every part of the session reads the time.
    const Clock& clock() const { return clock_; }

    // The link to the source, by the configured transport.
    Link& command();
    const Link& command() const;
    bool commandIsSerial() const;
    // The line links to the source and to the instrument port.
    Link& serial() { return *serial_; }
    Link& instrument() { return *instrument_; }
    // The same as serial ports; nullptr when the factory made other links.
    SerialLink* serialPort() { return serialPort_; }
    SerialLink* instrumentPort() { return instrumentPort_; }
    GpibLink& gpib() { return *gpib_; }
    GpibQueue& gpibQueue() { return *gpibQueue_; }
    bool gpibAvailable() const;

    // The gate to the source, over Station.
    SourceGate& gate() { return gate_; }
    const SourceGate& gate() const { return gate_; }
    // The instrument port's COM number as it now stands.
    std::int32_t instrumentPortNumber() const;
    // Whether the instrument port leads to the source itself (the same COM
    // number, or the same device through another link), so that a test's
    // "@COM" lines there go through the gate.
    bool instrumentIsSource() const;
    // Whether a test's "@GPIB" line for Address may reach the source: its
    // configured address, or any when it is looked up by name.
    bool gpibAddressIsSource(std::int32_t address) const;

signals:
    // A diagnostic line of the links (GPIB call failures), for the
    // diagnostics list.
    void diagnostic(const QString& line);

private:
    const Clock& clock_;
    SourceGate gate_{station};
    std::unique_ptr<GpibQueue> gpibQueue_;
    Link* serial_;
    Link* instrument_;
    SerialLink* serialPort_;
    SerialLink* instrumentPort_;
    GpibLink* gpib_;
};
