// What every panel of the main window is made of: a framed box the window's
// style sheet draws, its captions, and controls that keep their place.
#pragma once

#include <QPushButton>
#include <QSize>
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

// A push button of at least its designed size that is never made narrower or
// lower than its caption needs in the font and style it is shown with: a
// fixed minimum size would let a larger font cut the caption off.
class PanelButton : public QPushButton {
public:
    PanelButton(const QString& text, QSize designed, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize designed_;
};
