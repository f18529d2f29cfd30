// The configured GPIB device's calls: lookup, open, write, read, clear and
// go to local, each checked and explained on the diagnostics when it fails.
//
// Thread rules: the calls are made on the GPIB worker only (GpibQueue), one
// at a time; the descriptor is the worker's. The library flag is set on the
// GUI thread before any call is posted. Diagnostics are written on the
// worker and must be handed to the GUI thread by the sink.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The I/O types of the settings file.
constexpr std::int32_t IO_SERIAL = 0;
constexpr std::int32_t IO_GPIB_BY_NAME = 1;
constexpr std::int32_t IO_GPIB_BY_ADDRESS = 2;

using DiagnosticSink = std::function<void(const QString& line)>;

// The start-up probe of the driver library: true when GPIB can be used.
// A library that lacks entry points the program calls counts as absent; one
// diagnostic line then names the library file and the missing entries.
bool probeGpibLibrary(const DiagnosticSink& diagnostics = {});

class GpibDevice {
public:
    explicit GpibDevice(DiagnosticSink diagnostics = {});

    // The driver library is loaded: without it every call does nothing.
    bool libraryLoaded() const { return libraryLoaded_; }
    void setLibraryLoaded(bool loaded) { libraryLoaded_ = loaded; }

    // Opens the device (nothing when one is open): by Name for I/O type 1,
    // by primary Address for type 2.
    void open(std::int32_t address, std::int32_t ioType, const QString& name);
    // Releases the open device (ibonl(ud, 0)) and forgets its descriptor, so
    // the next open opens the device anew.
    void forget();
    void write(const QByteArray& command);
    // The answer; empty when the read failed or timed out.
    QByteArray read();
    void clearAndGoToLocal();
    // The descriptor: 0 none, negative when the last open failed.
    std::int32_t handle() const { return handle_; }

private:
    void printErrors(const QString& message);
    void lines(std::initializer_list<QString> texts);

    DiagnosticSink diagnostics_;
    std::atomic<bool> libraryLoaded_{false};
    std::atomic<std::int32_t> handle_{0};
};
