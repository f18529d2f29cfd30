// Shared set-up of the service window tests: fresh channel and identity
// globals, recorded error messages, a command port on a pty, and the GPIB
// driver stand-ins loaded through the binding.
#pragma once

#include "channel.h"
#include "comport.h"
#include "gpib32.h"
#include "guard.h"
#include "identity.h"
#include "ptypair.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetChannelGlobals();
        resetIdentityGlobals();
        setTezErrorReporter([this](const QString& message) { errors << message; });
    }
    void TearDown() override {
        setTezErrorReporter({});
        resetChannelGlobals();
        resetIdentityGlobals();
    }

    QStringList errors;
};

// The main window's command port, open on a pty whose master plays the
// source.
class PtyCommandPort {
public:
    PtyCommandPort() : line(7) {
        port.setPort(line.port());
        port.setOpen(true);
        COMMAND_PORT = &port;
    }
    ~PtyCommandPort() { COMMAND_PORT = nullptr; }
    PtyCommandPort(const PtyCommandPort&) = delete;
    PtyCommandPort& operator=(const PtyCommandPort&) = delete;

    TezPtyPair line;
    ComPort port;
};

// A GPIB driver library of the build tree bound as the program binds it,
// with the channel switched to GPIB by primary address.
class GpibLibrary {
public:
    explicit GpibLibrary(const char* relativePath)
        : path_(QString(TEZ_BINARY_DIR) + "/" + relativePath) {
        setenv("TEZ_GPIB_LIBRARY", path_.toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        loaded_ = loadDLL() == 0;
        GPIB_DLL = loaded_;
        SERIAL = false;
        IO_TYPE = 2;
        GPIB_ADDR = 5;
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
