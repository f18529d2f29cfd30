// One place where exceptions from handlers stop.
//
// Qt does not let exceptions travel through its event delivery. Every handler
// Qt calls is run through TezGuard: a std::exception ends the handler, its
// message is shown to the operator and the program continues.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

// How a caught message reaches the operator: a message box by default. Tests
// install a recorder so nothing waits for a click; passing an empty function
// restores the message box.
using TezErrorReporter = std::function<void(const QString& Message)>;
void SetTezErrorReporter(TezErrorReporter Reporter);
void TezReportError(const QString& Message);

template <class F> void TezGuard(F&& Handler) {
    try {
        std::forward<F>(Handler)();
    } catch (const std::exception& E) {
        TezReportError(QString::fromLocal8Bit(E.what()));
    }
}

// Wraps a handler for QObject::connect: Guarded([this] { Button3Click(); }).
template <class F> auto Guarded(F Handler) {
    return [Handler = std::move(Handler)]() { TezGuard(Handler); };
}
