// Shared set-up of the service window tests: a fresh session whose serial
// port cannot be opened, recorded error messages, the source on a pty as the
// session's serial port, and the GPIB driver stand-ins loaded through the
// binding.
#pragma once

#include "comport.h"
#include "gpib32.h"
#include "gpiblink.h"
#include "guard.h"
#include "ptypair.h"
#include "seriallink.h"
#include "session.h"
#include "sourcecontroller.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No real port is touched by a window that opens the session's link.
        ports.link(PORT_NUMBER_DEFAULT, ports.path() + "/missing");
        setTezErrorReporter([this](const QString& message) { errors << message; });
    }
    void TearDown() override { setTezErrorReporter({}); }

    TezPortDir ports;
    Session session;
    SourceModel model;
    SourceController controller{session, model};
    QStringList errors;
};

// The session's serial port, open on a pty whose master plays the source.
class PtyCommandPort {
public:
    PtyCommandPort(Session& session, const TezPortDir& ports)
        : line(7, &ports), port(session.serialPort()->port()) {
        port.setPort(line.port());
        port.setOpen(true);
    }
    PtyCommandPort(const PtyCommandPort&) = delete;
    PtyCommandPort& operator=(const PtyCommandPort&) = delete;

    TezPtyPair line;
    ComPort& port;
};

// A GPIB driver library of the build tree bound as the program binds it,
// with the session switched to GPIB by primary address.
class GpibLibrary {
public:
    GpibLibrary(Session& session, const char* relativePath)
        : path_(QString(TEZ_BINARY_DIR) + "/" + relativePath) {
        setenv("TEZ_GPIB_LIBRARY", path_.toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        loaded_ = loadDLL() == 0;
        session.gpib().device().setLibraryLoaded(loaded_);
        session.settings.ioType = IO_GPIB_BY_ADDRESS;
        session.settings.gpibAddress = 5;
        session.applySettings();
    }
    ~GpibLibrary() {
        if (loaded_)
            freeDLL();
        unsetenv("TEZ_GPIB_LIBRARY");
        unsetenv("TEZ_SIM_GPIB_MAX_WAIT_MS");
    }
    GpibLibrary(const GpibLibrary&) = delete;
    GpibLibrary& operator=(const GpibLibrary&) = delete;

    bool loaded() const { return loaded_; }

    // An extra entry point of the library (its test controls).
    template <class Fn> Fn entry(const char* name) const {
        void* handle = dlopen(path_.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        void* symbol = handle ? dlsym(handle, name) : nullptr;
        if (handle)
            dlclose(handle);
        return reinterpret_cast<Fn>(symbol);
    }

private:
    QString path_;
    bool loaded_ = false;
};
