// The numeric display and entry field of the control panel: black, with
// large white bold text.
#pragma once

#include <QSize>
#include <QString>

class QFont;
class QLineEdit;
class QWidget;

// pixelSize is the text height; the field is wide enough for 8 characters.
QLineEdit* makeValueField(const QString& name, QWidget* parent, int pixelSize = 18);
// Sets a value field's text height and sizes it to match.
void setValueFieldPixelSize(QLineEdit* field, int pixelSize);
// The size a value field takes at a text height, in a font like Base.
QSize valueFieldSize(const QFont& base, int pixelSize);
// Grey text while the value is not being refreshed, white when it is; the
// field's "stale" property tells which.
void showValueFieldStale(QLineEdit* field, bool stale);
// Shows Text in a read-out field; an unchanged value (most of them, polled
// every cycle) is not set again, so the field is not repainted.
void showValueFieldText(QLineEdit* field, const QString& text);
