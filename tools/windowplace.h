// Placing the program's small windows.
#pragma once

class QWidget;

// Moves Window so that it is centred on the program's main window (the
// visible top-level main window), or leaves it where it is without one.
void centerOnMainWindow(QWidget* window);
