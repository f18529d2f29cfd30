/*
 * Turns one run's result table into a JUnit XML document, built whole in memory before
 * writeJunitReport touches the file. The failures are counted before any XML is written, because
 * the suite's attributes come ahead of its test cases in the stream. The loops that write the
 * cases must therefore judge a row just as the count does, or the totals no longer agree with the
 * cases.
 */
#include "junitreport.h"

#include "atomicfile.h"
#include "textfile.h"

#include <QXmlStreamWriter>

#include <cstdint>

namespace {

// Result table columns.
enum : std::int32_t { STEP, COMMENT, LOWER, RESULT, UPPER, MARK };

} // namespace

// Row 0 of the table is not a result, so rows run from 1 and the test count is the grid rows less
// one plus the hidden failures. With 6 grid rows, 2 of them marked "Error!", and 1 hidden failure,
// tests is 6 and failures is 3.
QByteArray junitReportBytes(const QString& suiteName, const ReportHeader& header,
                            const RowTable& results, const QStringList& hiddenFailures,
                            double seconds, const QString& station) {
    auto failures = static_cast<std::int32_t>(hiddenFailures.size());
    for (std::int32_t row = 1; row < results.gridRowCount(); ++row)
        if (results.cells(MARK, row) == QLatin1String("Error!"))
            ++failures;

    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("testsuites");
    xml.writeStartElement("testsuite");
    xml.writeAttribute("name", suiteName);
    xml.writeAttribute("tests",
                       QString::number(results.gridRowCount() - 1 + hiddenFailures.size()));
    xml.writeAttribute("failures", QString::number(failures));
    xml.writeAttribute("errors", "0");
    xml.writeAttribute("skipped", "0");
    // Fixed notation with a decimal point in any locale: 12.3456 becomes 12.346.
    xml.writeAttribute("time", QString::number(seconds, 'f', 3));
    xml.writeStartElement("properties");
    const std::pair<const char*, QString> properties[] = {
        {"reporter", header.reporter},
        {"unit", header.unit},
        {"serial", header.serial},
        {"date", header.date},
        {"station", station},
        // Where the run history's chain stood: readers ignore properties
        // they do not know.
        {"history_head", header.chainHead},
    };
    // Station and history_head are left out when empty; the other properties are written even
    // without a value.
    for (const auto& [name, value] : properties) {
        if (value.isEmpty() && (QLatin1String(name) == QLatin1String("station") ||
                                QLatin1String(name) == QLatin1String("history_head")))
            continue;
        xml.writeStartElement("property");
        xml.writeAttribute("name", QLatin1String(name));
        xml.writeAttribute("value", value);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // properties
    for (std::int32_t row = 1; row < results.gridRowCount(); ++row) {
        xml.writeStartElement("testcase");
        xml.writeAttribute("classname", suiteName);
        // Both values go in by one arg call, so a %1 or %2 inside a comment stays as it is. The
        // last trim removes the space left by an empty comment.
        xml.writeAttribute("name",
                           QStringLiteral("Step %1 %2")
                               .arg(results.cells(STEP, row).trimmed(), results.cells(COMMENT, row))
                               .trimmed());
        if (results.cells(MARK, row) == QLatin1String("Error!")) {
            const QString text = QStringLiteral("lower limit %1, result %2, upper limit %3")
                                     .arg(results.cells(LOWER, row), results.cells(RESULT, row),
                                          results.cells(UPPER, row));
            xml.writeStartElement("failure");
            xml.writeAttribute("message", text);
            xml.writeAttribute("type", "Error!");
            xml.writeCharacters(text);
            xml.writeEndElement();
        }
        xml.writeEndElement(); // testcase
    }
    // These have no row in the table, so there are no limits or result to quote in the message.
    for (const QString& hidden : hiddenFailures) {
        xml.writeStartElement("testcase");
        xml.writeAttribute("classname", suiteName);
        xml.writeAttribute("name", QStringLiteral("Step ") + hidden);
        xml.writeStartElement("failure");
        xml.writeAttribute("message", "hidden failure (not shown in the report)");
        xml.writeAttribute("type", "Error!");
        xml.writeEndElement();
        xml.writeEndElement();
    }
    // Each call closes the innermost open element, so the calls must pair with the starts in
    // reverse order.
    xml.writeEndElement(); // testsuite
    xml.writeEndElement(); // testsuites
    xml.writeEndDocument();
    return bytes;
}

void writeJunitReport(const QString& fileName, const QString& suiteName, const ReportHeader& header,
                      const RowTable& results, const QStringList& hiddenFailures, double seconds,
                      const QString& station) {
    writeFileAtomically(
        fileName, junitReportBytes(suiteName, header, results, hiddenFailures, seconds, station));
}
