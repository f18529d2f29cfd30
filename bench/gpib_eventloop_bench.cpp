// How long the window's event loop goes unanswered while a GPIB read waits
// for the device's time-out: a 10 ms timer records the largest gap between
// its firings while an unanswered read runs on the GPIB queue as the polling,
// the terminal's send and a test step make it, and, for comparison, on the
// GUI thread. The target is a gap under 100 ms.
//
//   gpib_eventloop_bench [timeout-ms]   (default 3000, the device time-out)
#include "eventloopgap.h"
#include "gpib32.h"
#include "gpiblink.h"
#include "gpibqueue.h"
#include "session.h"
#include "sourcecontroller.h"
#include "stopwatch.h"
#include "terminalwindow.h"
#include "testengine.h"
#include "testfile.h"
#include "testlink.h"
#include "testreport.h"

#include <QLineEdit>
#include <QPushButton>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A command without an answer, then the read that waits for one.
QByteArray unansweredRead(GpibDevice& device) {
    device.write("SOUR:VOLTAC,230\n");
    return device.read();
}

// The test window's part the engine talks to, with the run clock as a flag.
class BenchView : public TestView {
public:
    bool timer = false;
    bool timerEnabled() const override { return timer; }
    void setTimerEnabled(bool on) override { timer = on; }
    bool startAtStep1() const override { return true; }
    bool stopAtError() const override { return false; }
    bool autoSave() const override { return false; }
    TestHeader headerFields() const override { return {}; }
    void setSerialField(const QString&) override {}
    void showDate(const QString&) override {}
    void setRepeatStepVisible(bool) override {}
    void showResult(const QString&) override {}
    void setResultFailed(bool) override {}
    void showStepNumber(const QString&) override {}
    void showStepInfo(const QString&, const QString&, const QString&) override {}
    void showError(const QString&) override {}
    QString askValue(const QString& proposed, const QString&) override { return proposed; }
};

void run(QApplication& app, Session& session, int waitMs) {
    std::printf("event loop during a %d ms GPIB time-out (target: largest gap < 100 ms)\n", waitMs);
    const int limitMs = 200 + waitMs + 300;
    const auto never = [] { return false; };
    GpibLink& gpib = session.gpib();
    std::printf("  polling transfer on the GPIB queue:       largest gap %.1f ms\n",
                largestEventLoopGapMs(
                    app, limitMs,
                    [&gpib] { gpib.ask("SOUR:VOLTAC,230\n", nullptr, [](const LinkAnswer&) {}); },
                    never));
    SourceModel model;
    SourceController controller(session, model);
    TerminalWindow terminal(controller);
    terminal.commandEdit->setText("SOUR:VOLTAC,230");
    std::printf("  terminal send (Send Comand clicked):      largest gap %.1f ms\n",
                largestEventLoopGapMs(
                    app, limitMs, [&] { terminal.sendCommandButton->click(); }, never));
    CellTable steps(TEST_COL_COUNT, TEST_ROW_COUNT);
    CellTable results(RESULT_COL_COUNT, 1);
    fillTestDefaults(steps);
    writeResultTitles(results);
    steps.setCells(COL_COMMAND, 1, "NOANSWER?"); // a query nobody answers
    BenchView view;
    SessionTestLink link(controller);
    SystemTestClock clock;
    TestEngine engine(steps, results, view, link, clock);
    engine.resetRunState();
    std::printf("  test step (a query, one engine tick):     largest gap %.1f ms\n",
                largestEventLoopGapMs(
                    app, limitMs,
                    [&] {
                        engine.start();
                        engine.tick();
                    },
                    never));
    // A device of its own, used on this thread only, once the queue is idle.
    GpibDevice onGuiThread;
    onGuiThread.setLibraryLoaded(true);
    onGuiThread.open(5, IO_GPIB_BY_ADDRESS, session.settings.deviceName);
    std::printf("  call on the GUI thread (for comparison): largest gap %.1f ms\n",
                largestEventLoopGapMs(
                    app, limitMs, [&onGuiThread] { unansweredRead(onGuiThread); }, never));
    onGuiThread.forget();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string timeoutMs = argc > 1 ? argv[1] : "3000";
    const std::string library = std::string(TEZ_BINARY_DIR) + "/sim/libtez-gpib-sim.so";
    setenv("TEZ_GPIB_LIBRARY", library.c_str(), 1);
    setenv("TEZ_SIM_GPIB_MAX_WAIT_MS", timeoutMs.c_str(), 1);
    QApplication app(argc, argv);
    if (loadDLL() != 0) {
        std::fprintf(stderr, "cannot load %s\n", library.c_str());
        return 2;
    }
    {
        Session session;
        session.settings.ioType = IO_GPIB_BY_ADDRESS;
        session.settings.gpibAddress = 5;
        session.applySettings();
        session.gpib().device().setLibraryLoaded(true);
        session.gpib().open();
        run(app, session, std::atoi(timeoutMs.c_str()));
        session.gpib().close();
    }
    // The session's end waited for its calls: the library may go.
    freeDLL();
    return 0;
}
