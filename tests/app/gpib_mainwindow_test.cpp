// The main window over GPIB: the substitute driver library for the polling,
// the stand-in library where the clear and go-to-local calls are counted.
#include "gpib32.h"
#include "mainwindow_fixture.h"

#include <QLabel>
#include <QListWidget>

#include <dlfcn.h>

#include <cstdlib>

namespace {

QString Library(const char* Name) { return QString(TEZ_BINARY_DIR) + Name; }

template <class Fn> Fn Exported(const QString& File, const char* Name) {
    void* Handle = dlopen(File.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(Handle, nullptr);
    void* Symbol = dlsym(Handle, Name);
    dlclose(Handle);
    return reinterpret_cast<Fn>(Symbol);
}

// The driver library loaded as the program loads it at start, and a settings
// file that selects GPIB.
class GpibMainWindow : public MainWindowTest {
protected:
    void Load(const QString& File, const char* Fault = "") {
        File_ = File;
        setenv("TEZ_GPIB_LIBRARY", File.toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_FAULT", Fault, 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        ASSERT_EQ(LoadDLL(), 0);
        const char* Reset = File.contains("fake") ? "fake_reset" : "tezsim_gpib_reset";
        Exported<void (*)()>(File, Reset)();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        FreeDLL();
        for (const char* Name : {"TEZ_GPIB_LIBRARY", "TEZ_SIM_GPIB_FAULT", "TEZ_SIM_GPIB_MAX_WAIT_MS"})
            unsetenv(Name);
    }
    // Connects and runs the ticks of the parameter pass that follows.
    static void ConnectAndPoll(TForm1& F, int Ticks) {
        F.BitBtn7->click();
        ASSERT_TRUE(F.Timer1->isActive());
        F.Timer1->stop();
        for (int I = 0; I < Ticks; ++I)
            F.Timer1Timer();
    }
    int Calls(const char* Name) { return Exported<int (*)()>(File_, Name)(); }

    QString File_;
};

} // namespace

TEST_F(GpibMainWindow, PollingAnswersAreDecodedByAddressAndByName) {
    for (int IoType : {2, 1}) {
        Load(Library("/sim/libtez-gpib-sim.so"));
        WriteSettings(2, IoType, 5);
        TForm1& F = Create();
        EXPECT_TRUE(GPIB_DLL);
        EXPECT_FALSE(SERIAL);
        ConnectAndPoll(F, 3); // identification, options, the first setpoint
        EXPECT_GT(DEVHANDLE, 0);
        EXPECT_EQ(MOD_STR, "TEZ-1500-PS");
        EXPECT_EQ(F.Label15->text(), "TEZ-1500-PS");
        EXPECT_TRUE(OPT_STR.contains("3P"));
        EXPECT_EQ(MEAS_END, 27);
        EXPECT_TRUE(Form5->ErrBox->count() == 0);
        delete Form1;
        delete Form10;
        delete Form5;
        FreeDLL();
        ResetChannelGlobals();
        ResetIdentityGlobals();
    }
}

TEST_F(GpibMainWindow, ConnectClearsTheOpenDiagnosticsAndEveryReadThenReportsItsFailure) {
    Load(Library("/sim/libtez-gpib-sim.so"), "board");
    WriteSettings(2, 2, 5);
    TForm1& F = Create();
    ConnectAndPoll(F, 0);
    EXPECT_LT(DEVHANDLE, 0);
    EXPECT_EQ(Form5->ErrBox->count(), 0);
    EXPECT_TRUE(PORT_INIT_OK);
    F.Timer1Timer();
    ASSERT_GE(Form5->ErrBox->count(), 4);
    EXPECT_EQ(Form5->ErrBox->item(Form5->ErrBox->count() - 4)->text(), "IBRD failed");
}

TEST_F(GpibMainWindow, DisconnectAndQuitReleaseTheDeviceOnlyOverGpib) {
    Load(Library("/tests/libfake_gpib_full.so"));
    WriteSettings(2, 2, 5);
    TForm1& F = Create();
    ConnectAndPoll(F, 0);
    EXPECT_EQ(DEVHANDLE, 105);
    F.BitBtn8->click();
    EXPECT_EQ(Calls("fake_clears"), 1);
    EXPECT_EQ(Calls("fake_locals"), 1);
    F.Button20->click();
    EXPECT_EQ(Calls("fake_clears"), 2);
    EXPECT_EQ(Calls("fake_locals"), 2);
}

TEST_F(GpibMainWindow, SerialModeMakesNoGpibCalls) {
    Load(Library("/tests/libfake_gpib_full.so"));
    TForm1& F = Create();
    EXPECT_TRUE(SERIAL);
    F.BitBtn7->click();
    F.BitBtn8->click();
    F.Button20->click();
    EXPECT_EQ(Calls("fake_clears"), 0);
    EXPECT_EQ(Calls("fake_locals"), 0);
}
