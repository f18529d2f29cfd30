#include "station.h"

#include <QSysInfo>

QString stationName() {
    return QSysInfo::machineHostName();
}
