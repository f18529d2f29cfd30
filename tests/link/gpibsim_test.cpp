// The GPIB device calls against the substitute driver library and its
// simulated instruments.
#include "gpib32.h"
#include "gpibdevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace {

// Shared by every test here: collect() appends each message the device reports. start() empties
// the list as its last step, so a test sees only what its own calls produced.
QStringList lines;
void collect(const QString& line) {
    lines << line;
}

QString substitute() {
    return QString(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
}

// Loads the substitute with the given fault and fresh instruments.
class GpibSubstitute : public ::testing::Test {
protected:
    // The environment is written before loadDLL(), so that the load already finds it. The last
    // argument 1 overwrites an earlier value, which lets one test call start() again with another
    // fault.
    void start(const char* fault = "") {
        setenv("TEZ_GPIB_LIBRARY", substitute().toLocal8Bit().constData(), 1);
        setenv("TEZ_SIM_GPIB_FAULT", fault, 1);
        setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", "5", 1);
        ASSERT_EQ(loadDLL(), 0);
        // RTLD_NOLOAD opens nothing new: it gives a handle only when this library is already
        // loaded, so a non-null result proves that loadDLL() took the substitute. The dlclose()
        // below returns just this extra reference.
        void* handle = dlopen(substitute().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        reinterpret_cast<void (*)()>(dlsym(handle, "tezsim_gpib_reset"))();
        dlclose(handle);
        device = std::make_unique<GpibDevice>(&collect);
        device->setLibraryLoaded(true);
        lines.clear();
    }
    void TearDown() override {
        // The device goes first, while the library it talks to is still loaded.
        device.reset();
        freeDLL();
        unsetenv("TEZ_GPIB_LIBRARY");
        unsetenv("TEZ_SIM_GPIB_FAULT");
        unsetenv("TEZ_SIM_GPIB_MAX_WAIT_MS");
    }

    QByteArray ask(const QByteArray& query) {
        device->write(query);
        return device->read();
    }
    void send(const QByteArray& command) { device->write(command); }
    void openDevice(std::int32_t address, std::int32_t ioType) {
        device->open(address, ioType, "Device 1");
    }
    void newDevice() { device->forget(); }

    std::unique_ptr<GpibDevice> device;
};

} // namespace

TEST_F(GpibSubstitute, TheSourceAnswersByAddressAndByName) {
    start();
    openDevice(5, 2);
    ASSERT_GT(device->handle(), 0);
    EXPECT_TRUE(ask("*idn?\n").startsWith("Korvan Zedededuro GmbH,"));
    EXPECT_TRUE(ask("*opt?\n").contains("3P"));
    send("SOUR:VOLTAC,123.4\n");
    EXPECT_TRUE(ask("Sour:voltac?\n").startsWith("123.4"));
    EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();

    // The voltage was set through the first handle. Reading 123.4 again after opening by name
    // shows that both ways reach the same instrument.
    newDevice();
    openDevice(0, 1);
    ASSERT_GT(device->handle(), 0);
    EXPECT_TRUE(ask("Sour:voltac?\n").startsWith("123.4"));
}

TEST_F(GpibSubstitute, EachOpenFailureGivesItsDiagnostic) {
    struct Case {
        const char* fault;
        const char* firstLine;
    };
    // The second row has no fault and is the counter-check: the same open then gives a positive
    // handle and no message at all.
    for (const Case& c : {Case{"board", "Board type is incorrect"}, Case{"", nullptr}}) {
        start(c.fault);
        openDevice(5, 2);
        if (c.firstLine) {
            EXPECT_LT(device->handle(), 0);
            ASSERT_EQ(lines.size(), 6);
            EXPECT_EQ(lines[0], c.firstLine);
        } else {
            EXPECT_GT(device->handle(), 0);
            EXPECT_TRUE(lines.isEmpty());
        }
        // Unloaded on each pass, so the next start() loads the substitute afresh with its new
        // fault.
        freeDLL();
    }
    start("find");
    openDevice(0, 1);
    EXPECT_LT(device->handle(), 0);
}

TEST_F(GpibSubstitute, AQueryWithoutAnswerTimesOutAndNobodyListensAtAnEmptyAddress) {
    start();
    openDevice(5, 2);
    // The write itself succeeds; the four lines expected below all come from the read that follows
    // it in ask().
    EXPECT_EQ(ask("SOUR:VOLTAC,10\n"), QByteArray()); // a setting: nothing to read
    EXPECT_EQ(lines, (QStringList{"IBRD failed", "   IBSTA= ERR TMO CMPL",
                                  "   IBERR= EABO <Operation aborted>", "   IBCNT=0"}));
    lines.clear();
    newDevice();
    openDevice(12, 2);
    // send() rather than ask(): a read after the failed write could add lines of its own to the
    // four counted here.
    send("meas:volt?\n");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "IBWRT failed while writing meas:volt?\n");
    EXPECT_EQ(lines[1], "   IBSTA= ERR");
    EXPECT_EQ(lines[2], "   IBERR= ENOL <No Listener>");
}

TEST_F(GpibSubstitute, TheMultimeterMeasuresTheSourceOutput) {
    start();
    openDevice(5, 2);
    send("SOUR:VOLTDC,12\n");
    send("OUTP,1\n");
    newDevice();
    openDevice(7, 2);
    send(":SENS:FUNC 'VOLT:DC'\n");
    const double volts = ask("READ?\n").trimmed().toDouble();
    EXPECT_NEAR(volts, 12.0, 0.5);
}
