// The GPIB binding and the GPIB device calls, against small stand-in driver
// libraries built by the test suite.
#include "gpib32.h"
#include "gpibdevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

// Global because the collector is handed over as a plain function, which cannot carry a list of
// its own. Tests must clear it before they compare.
QStringList diagnostics;
void collect(const QString& line) {
    diagnostics << line;
}

QString fakeLibrary(const char* variant) {
    return QString(TEZ_BINARY_DIR) + "/tests/libfake_gpib_" + variant + ".so";
}

// RTLD_NOLOAD gives a handle only if the library is already loaded, so the function found works on
// the same copy, with the same state, that loadDLL opened. Call it between loadDLL and freeDLL:
// the dlclose gives back only the extra reference, and the pointer is good only while the library
// stays loaded.
template <class Fn> Fn fakeFunction(const char* name) {
    void* handle = dlopen(fakeLibrary("full").toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    return reinterpret_cast<Fn>(symbol);
}

class GpibChannel : public ::testing::Test {
protected:
    void SetUp() override {
        diagnostics.clear();
        // Must come before loadDLL, which takes the library path from this variable.
        setenv("TEZ_GPIB_LIBRARY", fakeLibrary("full").toLocal8Bit().constData(), 1);
        ASSERT_EQ(loadDLL(), 0);
        fakeFunction<void (*)()>("fake_reset")();
        device.setLibraryLoaded(true);
    }
    void TearDown() override {
        freeDLL();
        unsetenv("TEZ_GPIB_LIBRARY");
    }
    void openDevice(std::int32_t address, std::int32_t ioType) {
        device.open(address, ioType, "Device 1");
    }

    // Each test gets a new fixture and so a device without a handle from an earlier test.
    GpibDevice device{&collect};
};

} // namespace

TEST(GpibBinding, LoadResultDependsOnTheEntriesTheLibraryHas) {
    diagnostics.clear();
    struct Case {
        QString file;
        int expected;
    };
    // The library without ibwrt must come last: the missing entries and the probe below are
    // checked against it. The one without locks still loads with 0, so those entries are optional.
    for (const Case& c : {Case{"/nonexistent/libgpib.so", -1}, Case{fakeLibrary("nolocks"), 0},
                          Case{fakeLibrary("nowrite"), -2}}) {
        setenv("TEZ_GPIB_LIBRARY", c.file.toLocal8Bit().constData(), 1);
        EXPECT_EQ(loadDLL(), c.expected) << c.file.toStdString();
        if (c.expected == 0)
            freeDLL();
    }
    EXPECT_EQ(gpibMissingEntries(), QStringList{"ibwrt"});
    EXPECT_FALSE(probeGpibLibrary(&collect));
    ASSERT_EQ(diagnostics.size(), 1);
    EXPECT_TRUE(diagnostics[0].contains("ibwrt"));
    EXPECT_TRUE(diagnostics[0].contains(fakeLibrary("nowrite")));
    // Nothing calls through the released library.
    EXPECT_EQ(IBWRT(1, "x", 1) & 0x8000, 0x8000);
    EXPECT_EQ(IBERR(), 0);
    unsetenv("TEZ_GPIB_LIBRARY");
}

TEST_F(GpibChannel, OpenByAddressSetsTheThreeSecondTimeOut) {
    openDevice(5, 2);
    EXPECT_EQ(device.handle(), 105);
    EXPECT_EQ(fakeFunction<int (*)()>("fake_timeout")(), 12);
    EXPECT_TRUE(diagnostics.isEmpty());
    openDevice(6, 2); // a device is open: kept
    EXPECT_EQ(device.handle(), 105);
}

TEST_F(GpibChannel, OpenByNameLooksTheDeviceUp) {
    openDevice(0, 1);
    EXPECT_EQ(device.handle(), 42);
    // Opening by name leaves the time-out at 0, where opening by address sets 12.
    EXPECT_EQ(fakeFunction<int (*)()>("fake_timeout")(), 0);
}

TEST_F(GpibChannel, FailedOpensWriteTheirDiagnostics) {
    openDevice(9, 2);
    EXPECT_EQ(device.handle(), -1);
    EXPECT_EQ(diagnostics,
              (QStringList{"IBFIND Couldn't find device Device 1",
                           "   Make sure that you have assigned the name Device 1",
                           "   to the meter with the CBCONF.EXE program.  Make sure that",
                           "   the meter is configured for the address that you specified",
                           "   with CBCONF.EXE.", ""}));
    diagnostics.clear();
    // Works without a close in between because the failed open left the handle at -1; an open
    // device would have been kept.
    openDevice(8, 2); // a negative handle is tried again
    ASSERT_EQ(diagnostics.size(), 6);
    EXPECT_EQ(diagnostics[0], "Board type is incorrect");
    EXPECT_EQ(diagnostics[4], "   your system.");
}

TEST_F(GpibChannel, WriteSendsTheWholeLineAndReadTimesOutWithItsReport) {
    openDevice(5, 2);
    device.write("meas:volt?\n");
    EXPECT_STREQ(fakeFunction<const char* (*)()>("fake_last_write")(), "meas:volt?\n");
    // The 10 characters of "meas:volt?" and the newline make 11, so the line end is sent too.
    EXPECT_EQ(IBCNT(), 11);
    EXPECT_TRUE(diagnostics.isEmpty());

    // No answer has been set yet, so the read ends in a time-out: an empty result and a report of
    // four lines.
    EXPECT_EQ(device.read(), QByteArray());
    EXPECT_EQ(diagnostics, (QStringList{"IBRD failed", "   IBSTA= ERR TMO CMPL",
                                        "   IBERR= EABO <Operation aborted>", "   IBCNT=0"}));

    fakeFunction<void (*)(const char*)>("fake_set_answer")("230.0V\r\n");
    EXPECT_EQ(device.read(), QByteArray("230.0V\r\n"));
}

TEST_F(GpibChannel, ReadWithoutDeviceReadsNothingAndSaysNothing) {
    EXPECT_EQ(device.read(), QByteArray());
    EXPECT_TRUE(diagnostics.isEmpty());
}

TEST_F(GpibChannel, ClearAndGoToLocalReachTheOpenDevice) {
    openDevice(5, 2);
    device.clearAndGoToLocal();
    EXPECT_EQ(fakeFunction<int (*)()>("fake_clears")(), 1);
    EXPECT_EQ(fakeFunction<int (*)()>("fake_locals")(), 1);
    // Without the library nothing is called.
    device.setLibraryLoaded(false);
    device.clearAndGoToLocal();
    // Still 1, the count from the first call.
    EXPECT_EQ(fakeFunction<int (*)()>("fake_clears")(), 1);
}
