// Errors caught by the handler guard, shown in a message box over the
// active window: what the program installs at start-up.
#pragma once

void showErrorsInMessageBoxes();
