/*
 * Gathers ports and devices on a pool thread, then posts the finished survey to the application's
 * thread, where the callback runs. The second function stands apart: it merges the ports held open
 * into a list of found ones.
 */
#include "portsurvey.h"

#include "comport.h"
#include "crossthread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

void surveyPortsInBackground(const PortLister& ports, const SerialDeviceLister& devices,
                             QObject* context, std::function<void(const PortSurvey& survey)> done) {
    // Copied along into the posted call and tested only there, so done is dropped once the context
    // is destroyed.
    const QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start([ports, devices, target, done = std::move(done)] {
        PortSurvey survey;
        if (ports)
            survey.portNumbers = ports();
        else
            tezEnumAccessiblePorts(survey.portNumbers);
        survey.devices = devices ? devices() : tezSerialDevices();
        // The application outlives the pool's threads; the asker may not.
        postToThreadOf(QCoreApplication::instance(), [target, done, survey] {
            if (target)
                done(survey);
        });
    });
}

QStringList portsWithHeld(const QStringList& found, const QList<int>& held) {
    QList<int> numbers;
    for (const QString& n : found)
        numbers.append(n.toInt());
    for (const int n : held)
        if (n > 0 && !numbers.contains(n))
            numbers.append(n);
    // Sorted as numbers, since as text "10" would come before "3": found 10 and 3 with held 4 and
    // 3 give 3, 4, 10.
    std::sort(numbers.begin(), numbers.end());
    QStringList ports;
    for (const int n : numbers)
        ports.append(QString::number(n));
    return ports;
}
