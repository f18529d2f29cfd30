// The result table as a JUnit XML report, the form line controllers and CI
// servers read: one testsuite for the run with the unit, serial number and
// date as properties, one testcase per result row named by step and
// comment, with a failure element for a row marked "Error!"; and a failing
// testcase for each hidden failure ("Nr. Comment" of a step whose "Show"
// cell kept it out of the table). UTF-8.
#pragma once

#include "rowtable.h"
#include "testreport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Station, when given, is one more property: the station the run was made on.
QByteArray junitReportBytes(const QString& suiteName, const ReportHeader& header,
                            const RowTable& results, const QStringList& hiddenFailures,
                            double seconds, const QString& station = QString());
// Written atomically: a failed write leaves the previous file. Raises FileError.
void writeJunitReport(const QString& fileName, const QString& suiteName, const ReportHeader& header,
                      const RowTable& results, const QStringList& hiddenFailures, double seconds,
                      const QString& station = QString());
