// What every panel of the main window is made of: a framed box the window's
// style sheet draws, its captions, and controls that keep their place.
#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

// Names Panel and marks it for the window's panel style.
void setUpPanel(QFrame* panel, const char* name);
// A caption; Kind ("title", "head") picks its style.
QLabel* makePanelLabel(const QString& text, QWidget* parent, const char* kind = nullptr);
// A hidden control keeps its place, so pairs and columns stay put.
void keepPlaceWhenHidden(QWidget* w);
