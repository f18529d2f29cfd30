// Checks of the command line that QCommandLineParser leaves to the program.
#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// Arguments without the options QGuiApplication takes for itself (-platform
// offscreen, -style fusion, -reverse, ...), so the program's own parser can
// judge the rest before any application object exists.
QStringList withoutQtOptions(const QStringList& arguments);

// Why the parsed command line is wrong for its mode, empty when it is not:
// an option given that is not among Allowed (the options of the mode named
// Mode, long names), or an option given twice, which would silently drop the
// first value.
QString commandLineMisuse(const QCommandLineParser& parser, const QStringList& allowed,
                          const QString& mode);
