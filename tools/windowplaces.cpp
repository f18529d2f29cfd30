#include "windowplaces.h"

#include "windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <utility>

namespace {
QString key(const QWidget* window) {
    return "geometry/" + window->objectName();
}
} // namespace

void WindowPlaces::restore(QWidget* window) const {
    if (file_.isEmpty() || window->objectName().isEmpty())
        return;
    const QByteArray geometry = QSettings(file_, QSettings::IniFormat).value(key(window)).toByteArray();
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return;
    // restoreGeometry moves a window off a screen that is gone; keep the
    // whole window on the one it is on now.
    keepInsideScreen(window);
}

void WindowPlaces::save(const QWidget* window) const {
    if (file_.isEmpty() || window->objectName().isEmpty())
        return;
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key(window), window->saveGeometry());
}
