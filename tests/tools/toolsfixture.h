// Shared set-up of the service window tests: fresh channel and identity
// globals, recorded error messages, a command port on a pty, and the GPIB
// driver stand-ins loaded through the binding.
#pragma once

#include "channel.h"
#include "gpib32.h"
#include "guard.h"
#include "identity.h"
#include "ptypair.h"
#include "tezcomport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetChannelGlobals();
        ResetIdentityGlobals();
        SetTezErrorReporter([this](const QString& Message) { Errors << Message; });
    }
    void TearDown() override {
        SetTezErrorReporter({});
        ResetChannelGlobals();
        ResetIdentityGlobals();
    }

    QStringList Errors;
};

// The main window's command port, open on a pty whose master plays the
// source.
class TPtyCommandPort {
public:
    TPtyCommandPort() : Line(7) {
        Port.SetPort(Line.Port());
        Port.SetOpen(true);
        COMMAND_PORT = &Port;
    }
    ~TPtyCommandPort() { COMMAND_PORT = nullptr; }
    TPtyCommandPort(const TPtyCommandPort&) = delete;
    TPtyCommandPort& operator=(const TPtyCommandPort&) = delete;

    TezPtyPair Line;
    TTezComPort Port;
};

// A GPIB driver library of the build tree bound as the program binds it,
// with the channel switched to GPIB by primary address.
class TGpibLibrary {
public:
    explicit TGpibLibrary(const char* RelativePath)
        : FPath(QString(TEZ_BINARY_DIR) + "/" + RelativePath) {
        setenv("TEZ_GPIB_LIBRARY", FPath.toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        FLoaded = LoadDLL() == 0;
        GPIB_DLL = FLoaded;
        SERIAL = false;
        IO_TYPE = 2;
        GPIB_ADDR = 5;
    }
    ~TGpibLibrary() {
        if (FLoaded)
            FreeDLL();
        unsetenv("TEZ_GPIB_LIBRARY");
        unsetenv("TEZ_SIM_GPIB_MAX_WAIT_MS");
    }
    TGpibLibrary(const TGpibLibrary&) = delete;
    TGpibLibrary& operator=(const TGpibLibrary&) = delete;

    bool Loaded() const { return FLoaded; }

    // An extra entry point of the library (its test controls).
    template <class Fn> Fn Entry(const char* Name) const {
        void* Handle = dlopen(FPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        void* Symbol = Handle ? dlsym(Handle, Name) : nullptr;
        if (Handle)
            dlclose(Handle);
        return reinterpret_cast<Fn>(Symbol);
    }

private:
    QString FPath;
    bool FLoaded = false;
};
