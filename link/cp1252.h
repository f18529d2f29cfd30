// Windows-1252 at the boundary: files and the command line to the source are
// single-byte Windows-1252 text, as existing installations write them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fromCp1252(QByteArrayView bytes);
// Characters without a Windows-1252 byte become '?'.
QByteArray toCp1252(const QString& text);
