#include "guard.h"

#include <QApplication>
#include <QMessageBox>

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
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}
