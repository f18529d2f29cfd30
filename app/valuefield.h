// The numeric display and entry field of the control panel: black, with
// large white bold text.
#pragma once

class QLineEdit;
class QWidget;

// PixelSize is the text height; the field is wide enough for 8 characters.
QLineEdit* MakeValueField(const char* Name, QWidget* Parent, int PixelSize = 18);
