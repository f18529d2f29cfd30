// The ".rpt" file: any bytes read into the result table, and the report
// written and read again holds the same header and cells.
#include "fuzzcheck.h"

#include "rowtable.h"
#include "testreport.h"

#include <cstddef>
#include <cstdint>

namespace {

CellTable load(const QByteArray& bytes, ReportHeader& header) {
    const ReportContent content = parseReportFile(bytes);
    // Rows may be longer than the result table is wide, but a shorter one stops the run before it
    // reaches the table.
    for (const QStringList& cells : content.rows)
        FUZZ_CHECK(cells.size() >= RESULT_COL_COUNT);
    // Built afresh on each call, so the second load cannot pass by finding cells left from the
    // first.
    CellTable results(RESULT_COL_COUNT, 1);
    writeResultTitles(results);
    loadReportRows(content, results);
    header = content.header;
    return results;
}

bool sameHeader(const ReportHeader& a, const ReportHeader& b) {
    return a.reporter == b.reporter && a.unit == b.unit && a.serial == b.serial && a.date == b.date;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReportHeader header;
    const CellTable first = load(FUZZ_BYTES(data, size), header);
    // The input itself is never compared with the saved bytes: arbitrary input need not be in the
    // form the writer gives, so the round trip starts from what the first load kept.
    const QByteArray saved = reportFileBytes(header, first);
    ReportHeader headerAgain;
    const CellTable second = load(saved, headerAgain);
    FUZZ_CHECK(sameHeader(header, headerAgain));
    // Equal counts come first, so the loop over the first table's rows also covers all of the
    // second's.
    FUZZ_CHECK(first.gridRowCount() == second.gridRowCount());
    for (std::int32_t row = 0; row < first.gridRowCount(); ++row)
        FUZZ_CHECK(first.gridRow(row) == second.gridRow(row));
    FUZZ_CHECK(reportFileBytes(headerAgain, second) == saved);
    // These three results are dropped; the calls only have to get through whatever cells the input
    // produced.
    reportTextBytes(header, first);
    reportCsvBytes(first);
    reportPrintLines(header, first);
    return 0;
}
