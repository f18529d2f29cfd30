// The window's answer to the signals that end the program (SIGTERM, SIGHUP,
// SIGINT): it ends as on Quit. A test run in progress stops with the safe
// state, the dialogs close without questions, and the main window closes as
// Quit closes it (the source released, the ports closed so another user can
// open them again, the settings and window places saved).
#pragma once

#include <QString>

class MainWindow;

// Reason: "stopped by SIGTERM". The event loops end after this returns.
void endWindowsBySignal(MainWindow& window, const QString& reason);
