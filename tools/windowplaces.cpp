/*
 * Round-trips a window's geometry through an INI file, keyed by object name; restore must come
 * first, since save skips names it has not recorded.
 */
#include "windowplaces.h"

#include "windowplace.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <utility>

#include <sys/stat.h>

namespace {
QString key(const QWidget* window) {
    return "geometry/" + window->objectName();
}
} // namespace

bool WindowPlaces::usable() const {
    struct stat entry {};
    if (file_.isEmpty())
        return false;
    // A failed stat, as when the file does not exist yet, counts as usable, so the first save can
    // create it.
    return ::stat(QFile::encodeName(file_).constData(), &entry) != 0 || S_ISREG(entry.st_mode);
}

void WindowPlaces::restore(QWidget* window) {
    if (window->objectName().isEmpty() || !usable())
        return;
    // Recorded before the lookup, so a window with no stored geometry can still be saved later.
    opened_.insert(window->objectName());
    const QByteArray geometry =
        QSettings(file_, QSettings::IniFormat).value(key(window)).toByteArray();
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return;
    // restoreGeometry moves a window off a screen that is gone; keep the
    // whole window on the one it is on now.
    keepInsideScreen(window);
}

void WindowPlaces::save(const QWidget* window) const {
    if (!opened_.contains(window->objectName()) || !usable())
        return;
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key(window), window->saveGeometry());
}
