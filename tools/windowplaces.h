// Where the program's windows were and how large, kept from one run to the
// next in an INI file.
#pragma once

#include <QString>

class QWidget;

class WindowPlaces {
public:
    // File empty: nothing is remembered (tests, a window made by a tool).
    explicit WindowPlaces(QString file = {}) : file_(std::move(file)) {}

    // Puts Window where it last was, by its object name, when that is known;
    // a place on a screen that is gone now is moved onto one that exists.
    void restore(QWidget* window) const;
    void save(const QWidget* window) const;

private:
    QString file_;
};
