#include "guard.h"

#include <QDebug>

namespace {
TezErrorReporter& reporter() {
    static TezErrorReporter instance;
    return instance;
}
} // namespace

void setTezErrorReporter(TezErrorReporter newReporter) {
    reporter() = std::move(newReporter);
}

void tezReportError(const QString& message) {
    if (reporter()) {
        reporter()(message);
        return;
    }
    // No window to show it in (the program installs its message box).
    qWarning().noquote() << message;
}
