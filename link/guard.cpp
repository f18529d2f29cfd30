#include "guard.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TezErrorReporter& Reporter() {
    static TezErrorReporter Instance;
    return Instance;
}
} // namespace

void SetTezErrorReporter(TezErrorReporter NewReporter) { Reporter() = std::move(NewReporter); }

void TezReportError(const QString& Message) {
    if (Reporter()) {
        Reporter()(Message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), Message);
}
