// Where the program's windows were and how large, kept from one run to the
// next in an INI file.
#pragma once

#include <QSet>
#include <QString>

#include <utility>

class QWidget;

class WindowPlaces {
public:
    // File empty: nothing is remembered (tests, a window made by a tool).
    explicit WindowPlaces(QString file = {}) : file_(std::move(file)) {}

    // Puts Window where it last was, by its object name, when that is known;
    // a place on a screen that is gone now is moved onto one that exists.
    // Call it when the window opens.
    void restore(QWidget* window);
    // Keeps Window's place, if it was opened (restored) in this run: a
    // window that stayed closed keeps the place it had before.
    void save(const QWidget* window) const;

private:
    // Anything but a regular file there (a FIFO would hang the reader) is
    // left alone: nothing is remembered then.
    bool usable() const;

    QString file_;
    QSet<QString> opened_;
};
