/*
 * Filters an argument list before parsing and checks the parsed result afterwards. Both functions
 * leave their input untouched and hand back a new list or a message.
 */
#include "commandlinecheck.h"

#include <QCommandLineParser>

namespace {
// QGuiApplication's options, from its documentation, with and without a value.
const char* const QT_OPTIONS_WITH_VALUE[] = {"platform",    "platformpluginpath", "platformtheme",
                                             "plugin",      "qmljsdebugger",      "qwindowgeometry",
                                             "qwindowicon", "qwindowtitle",       "session",
                                             "display",     "geometry",           "style",
                                             "stylesheet"};
const char* const QT_FLAGS[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The option's name when Argument is "-name" or "--name", else empty.
QString optionName(const QString& argument) {
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return {};
    // A lone "-" gives an empty name, which is in neither table, so it is kept.
    return argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

template <std::size_t N> bool among(const QString& name, const char* const (&names)[N]) {
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}
} // namespace

QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        // The first entry is the program itself and is kept whatever it looks like.
        const QString name = index == 0 ? QString() : optionName(arguments[index]);
        if (among(name, QT_OPTIONS_WITH_VALUE)) {
            // Skips the value as well: in "app -platform offscreen -x", index moves from 1 to 2
            // and the loop goes on at 3. If the value is missing, the loop simply ends.
            ++index;
            continue;
        }
        if (among(name, QT_FLAGS))
            continue;
        // Past "--" everything is an argument.
        if (arguments[index] == QLatin1String("--")) {
            kept << arguments.mid(index);
            break;
        }
        kept << arguments[index];
    }
    return kept;
}

QString commandLineMisuse(const QCommandLineParser& parser, const QStringList& allowed,
                          const QString& mode) {
    QStringList seen;
    // The parser lists a name once for each time it was given, which is what makes repeats
    // visible. The first problem in that order is the one reported.
    for (const QString& name : parser.optionNames()) {
        if (!allowed.contains(name))
            return QStringLiteral("--%1 does not apply to %2").arg(name, mode);
        if (seen.contains(name))
            return QStringLiteral("--%1 is given more than once").arg(name);
        seen << name;
    }
    return {};
}
