// The identity of the connected source as decoded from its identification
// and options answers; shown by the main window and the information windows.
#pragma once

#include <QString>

struct SourceIdentity {
    QString identification; // the whole "*IDN?" answer, or "Disconnected"
    QString maker;
    QString model;
    QString serialNumber;
    QString revision;
    QString options;

    // What a disconnected source shows.
    static SourceIdentity disconnected() {
        const QString none = QStringLiteral("---");
        return {QStringLiteral("Disconnected"), none, none, none, none, none};
    }
};
