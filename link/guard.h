// One place where exceptions from handlers stop.
//
// Qt does not let exceptions travel through its event delivery. Every handler
// Qt calls is run through tezGuard: a std::exception ends the handler, its
// message is shown to the operator and the program continues.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

// How a caught message reaches the operator: the program installs a message
// box (showErrorsInMessageBoxes), tests a recorder so nothing waits for a
// click; without one (an empty function) it goes to the warning log.
using TezErrorReporter = std::function<void(const QString& message)>;
void setTezErrorReporter(TezErrorReporter reporter);
void tezReportError(const QString& message);

template <class F> void tezGuard(F&& handler) {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        tezReportError(QString::fromLocal8Bit(e.what()));
    }
}

// Wraps a handler for QObject::connect: guarded([this] { startClicked(); }).
template <class F> auto guarded(F handler) {
    return [handler = std::move(handler)]() { tezGuard(handler); };
}
