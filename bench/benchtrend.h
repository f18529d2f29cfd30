// The trend window as the benchmarks drive it: on a recording control of its
// own, without a main window's polling behind it, at 1280x720.
#pragma once

#include "recordingcontrol.h"
#include "session.h"
#include "sourcecontroller.h"
#include "trendwindow.h"

#include <QMainWindow>

struct BenchTrend {
    BenchTrend() { trend.resize(1280, 720); }

    QMainWindow main;
    Session session;
    SourceModel model;
    SourceController controller{session, model};
    RecordingControl recording{&main, controller};
    TrendWindow trend{recording};
};

// Offscreen unless a platform is given or an X display is there (xvfb-run):
// call before the application is made.
inline void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
