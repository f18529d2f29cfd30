// The numeric display and entry field of the control panel: black, with
// large white bold text.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// pixelSize is the text height; the field is wide enough for 8 characters.
QLineEdit* makeValueField(const QString& name, QWidget* parent, int pixelSize = 18);
