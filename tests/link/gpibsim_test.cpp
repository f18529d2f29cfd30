// The GPIB command channel against the substitute driver library and its
// simulated instruments.
#include "channel.h"
#include "gpib32.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace {

QStringList Lines;
void Collect(const QString& Line) { Lines << Line; }

QString Substitute() { return QString(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so"; }

// Loads the substitute with the given fault and fresh instruments.
class GpibSubstitute : public ::testing::Test {
protected:
    void Start(const char* Fault = "") {
        setenv("TEZ_GPIB_LIBRARY", Substitute().toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_FAULT", Fault, 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        ASSERT_EQ(LoadDLL(), 0);
        void* Handle = dlopen(Substitute().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(Handle, nullptr);
        reinterpret_cast<void (*)()>(dlsym(Handle, "tezsim_gpib_reset"))();
        dlclose(Handle);
        ResetChannelGlobals();
        GPIB_DLL = true;
        SERIAL = false;
        Lines.clear();
        SetDiagnosticSink(&Collect);
    }
    void TearDown() override {
        SetDiagnosticSink(nullptr);
        ResetChannelGlobals();
        FreeDLL();
        unsetenv("TEZ_GPIB_LIBRARY");
        unsetenv("TEZ_SIM_GPIB_FAULT");
        unsetenv("TEZ_SIM_GPIB_MAX_WAIT_MS");
    }

    static QByteArray Ask(const QByteArray& Query) {
        QByteArray Answer;
        EXPECT_TRUE(DirectSend(Query, &Answer));
        return Answer;
    }
};

} // namespace

TEST_F(GpibSubstitute, TheSourceAnswersByAddressAndByName) {
    Start();
    OpenDevice(5, 2);
    ASSERT_GT(DEVHANDLE, 0);
    EXPECT_TRUE(Ask("*idn?\n").startsWith("Korvan Zedededuro GmbH,"));
    EXPECT_TRUE(Ask("*opt?\n").contains("3P"));
    DirectSend("SOUR:VOLTAC,123.4\n");
    EXPECT_TRUE(Ask("Sour:voltac?\n").startsWith("123.4"));
    EXPECT_TRUE(Lines.isEmpty()) << Lines.join('|').toStdString();

    NewDevice();
    DEVICENAME = "Device 1";
    OpenDevice(0, 1);
    ASSERT_GT(DEVHANDLE, 0);
    EXPECT_TRUE(Ask("Sour:voltac?\n").startsWith("123.4"));
}

TEST_F(GpibSubstitute, EachOpenFailureGivesItsDiagnostic) {
    struct Case {
        const char* Fault;
        const char* FirstLine;
    };
    for (const Case& C : {Case{"board", "Board type is incorrect"}, Case{"", nullptr}}) {
        Start(C.Fault);
        OpenDevice(5, 2);
        if (C.FirstLine) {
            EXPECT_LT(DEVHANDLE, 0);
            ASSERT_EQ(Lines.size(), 6);
            EXPECT_EQ(Lines[0], C.FirstLine);
        } else {
            EXPECT_GT(DEVHANDLE, 0);
            EXPECT_TRUE(Lines.isEmpty());
        }
        FreeDLL();
    }
    Start("find");
    DEVICENAME = "Device 1";
    OpenDevice(0, 1);
    EXPECT_LT(DEVHANDLE, 0);
}

TEST_F(GpibSubstitute, AQueryWithoutAnswerTimesOutAndNobodyListensAtAnEmptyAddress) {
    Start();
    OpenDevice(5, 2);
    EXPECT_EQ(Ask("SOUR:VOLTAC,10\n"), QByteArray()); // a setting: nothing to read
    EXPECT_EQ(Lines, (QStringList{"IBRD failed", "   IBSTA= ERR TMO CMPL",
                                  "   IBERR= EABO <Operation aborted>", "   IBCNT=0"}));
    Lines.clear();
    NewDevice();
    OpenDevice(12, 2);
    WriteCommand("meas:volt?\n");
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[0], "IBWRT failed while writing meas:volt?\n");
    EXPECT_EQ(Lines[1], "   IBSTA= ERR");
    EXPECT_EQ(Lines[2], "   IBERR= ENOL <No Listener>");
}

TEST_F(GpibSubstitute, TheMultimeterMeasuresTheSourceOutput) {
    Start();
    OpenDevice(5, 2);
    DirectSend("SOUR:VOLTDC,12\n");
    DirectSend("OUTP,1\n");
    NewDevice();
    OpenDevice(7, 2);
    DirectSend(":SENS:FUNC 'VOLT:DC'\n");
    const double Volts = Ask("READ?\n").trimmed().toDouble();
    EXPECT_NEAR(Volts, 12.0, 0.5);
}
