// The GPIB binding and the GPIB side of the command channel, against small
// stand-in driver libraries built by the test suite.
#include "channel.h"
#include "gpib32.h"
#include "gpibchannel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

QStringList Diagnostics;
void Collect(const QString& Line) { Diagnostics << Line; }

QString FakeLibrary(const char* Variant) {
    return QString(TEZ_BINARY_DIR) + "/tests/libfake_gpib_" + Variant + ".so";
}

template <class Fn> Fn FakeFunction(const char* Name) {
    void* Handle = dlopen(FakeLibrary("full").toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(Handle, nullptr);
    void* Symbol = dlsym(Handle, Name);
    dlclose(Handle);
    return reinterpret_cast<Fn>(Symbol);
}

class GpibChannel : public ::testing::Test {
protected:
    void SetUp() override {
        ResetChannelGlobals();
        Diagnostics.clear();
        SetDiagnosticSink(&Collect);
        setenv("TEZ_GPIB_LIBRARY", FakeLibrary("full").toLocal8Bit().constData(), 1);
        ASSERT_EQ(LoadDLL(), 0);
        FakeFunction<void (*)()>("fake_reset")();
        GPIB_DLL = true;
        SERIAL = false;
        DEVICENAME = "Device 1";
    }
    void TearDown() override {
        FreeDLL();
        SetDiagnosticSink(nullptr);
        unsetenv("TEZ_GPIB_LIBRARY");
        ResetChannelGlobals();
    }
};

} // namespace

TEST(GpibBinding, LoadResultDependsOnTheEntriesTheLibraryHas) {
    Diagnostics.clear();
    SetDiagnosticSink(&Collect);
    struct Case {
        QString File;
        int Expected;
    };
    for (const Case& C : {Case{"/nonexistent/libgpib.so", -1}, Case{FakeLibrary("nolocks"), 0},
                          Case{FakeLibrary("nowrite"), -2}}) {
        setenv("TEZ_GPIB_LIBRARY", C.File.toLocal8Bit().constData(), 1);
        EXPECT_EQ(LoadDLL(), C.Expected) << C.File.toStdString();
        if (C.Expected == 0)
            FreeDLL();
    }
    EXPECT_EQ(GpibMissingEntries(), QStringList{"ibwrt"});
    EXPECT_FALSE(ProbeGpibLibrary());
    ASSERT_EQ(Diagnostics.size(), 1);
    EXPECT_TRUE(Diagnostics[0].contains("ibwrt"));
    EXPECT_TRUE(Diagnostics[0].contains(FakeLibrary("nowrite")));
    // Nothing calls through the released library.
    EXPECT_EQ(IBWRT(1, "x", 1) & 0x8000, 0x8000);
    EXPECT_EQ(IBERR(), 0);
    unsetenv("TEZ_GPIB_LIBRARY");
    SetDiagnosticSink(nullptr);
}

TEST_F(GpibChannel, OpenByAddressSetsTheThreeSecondTimeOut) {
    OpenDevice(5, 2);
    EXPECT_EQ(DEVHANDLE, 105);
    EXPECT_EQ(FakeFunction<int (*)()>("fake_timeout")(), 12);
    EXPECT_TRUE(Diagnostics.isEmpty());
    OpenDevice(6, 2); // a device is open: kept
    EXPECT_EQ(DEVHANDLE, 105);
}

TEST_F(GpibChannel, OpenByNameLooksTheDeviceUp) {
    OpenDevice(0, 1);
    EXPECT_EQ(DEVHANDLE, 42);
    EXPECT_EQ(FakeFunction<int (*)()>("fake_timeout")(), 0);
}

TEST_F(GpibChannel, FailedOpensWriteTheirDiagnostics) {
    OpenDevice(9, 2);
    EXPECT_EQ(DEVHANDLE, -1);
    EXPECT_EQ(Diagnostics, (QStringList{"IBFIND Couldn't find device Device 1",
                                        "   Make sure that you have assigned the name Device 1",
                                        "   to the meter with the CBCONF.EXE program.  Make sure that",
                                        "   the meter is configured for the address that you specified",
                                        "   with CBCONF.EXE.", ""}));
    Diagnostics.clear();
    OpenDevice(8, 2); // a negative handle is tried again
    ASSERT_EQ(Diagnostics.size(), 6);
    EXPECT_EQ(Diagnostics[0], "Board type is incorrect");
    EXPECT_EQ(Diagnostics[4], "   your system.");
}

TEST_F(GpibChannel, WriteSendsTheWholeLineAndReadTimesOutWithItsReport) {
    OpenDevice(5, 2);
    WriteCommand("meas:volt?\n");
    EXPECT_STREQ(FakeFunction<const char* (*)()>("fake_last_write")(), "meas:volt?\n");
    EXPECT_EQ(IBCNT(), 11);
    EXPECT_TRUE(Diagnostics.isEmpty());

    QByteArray Answer = "old";
    ReadValue(Answer);
    EXPECT_EQ(Answer, QByteArray());
    EXPECT_EQ(Diagnostics, (QStringList{"IBRD failed", "   IBSTA= ERR TMO CMPL",
                                        "   IBERR= EABO <Operation aborted>", "   IBCNT=0"}));

    FakeFunction<void (*)(const char*)>("fake_set_answer")("230.0V\r\n");
    ReadValue(Answer);
    EXPECT_EQ(Answer, QByteArray("230.0V\r\n"));
}

TEST_F(GpibChannel, ReadWithoutDeviceLeavesTheAnswer) {
    QByteArray Answer = "kept";
    ReadValue(Answer);
    EXPECT_EQ(Answer, QByteArray("kept"));
    EXPECT_TRUE(Diagnostics.isEmpty());
}

TEST_F(GpibChannel, ReleaseClearsAndGoesToLocalOnlyOverGpib) {
    OpenDevice(5, 2);
    ReleaseGpibDevice();
    EXPECT_EQ(FakeFunction<int (*)()>("fake_clears")(), 1);
    EXPECT_EQ(FakeFunction<int (*)()>("fake_locals")(), 1);
    EXPECT_FALSE(GPIBCALLINPROGRESS);

    SERIAL = true;
    ReleaseGpibDevice();
    GPIBCALLINPROGRESS = true;
    SERIAL = false;
    ReleaseGpibDevice();
    EXPECT_EQ(FakeFunction<int (*)()>("fake_clears")(), 1);
}
