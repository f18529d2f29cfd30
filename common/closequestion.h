// The question a window asks when it is closed while it holds work that is
// not saved: Save, Discard or Cancel.
//
// GUI thread only.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// One piece of a window's work that a close could lose.
struct UnsavedWork {
    QString question; // "Save the changes to the sequence table?"
    // True while the work is not saved; asked again after Save.
    std::function<bool()> unsaved;
    // The window's own Save, with its file dialog; it reports its failures
    // itself, so a failed or cancelled save only leaves the work unsaved.
    std::function<void()> save;
};

// Answers a question with QMessageBox::Save, Discard or Cancel.
using CloseQuestion = std::function<int(const QString& question)>;

// A message box over Parent titled Caption, Save being the default.
CloseQuestion askInMessageBox(QWidget* parent, const QString& caption);

// Asks about each piece of Work still unsaved, in order. True when the window
// may close: every piece was saved or discarded. Cancel, or a Save that left
// its piece unsaved, keeps the window open with everything it holds.
bool mayCloseWith(const std::vector<UnsavedWork>& work, const CloseQuestion& ask);
