// The ".tst" file: any bytes are judged and load into the table, and the
// saved test loads back with the same header and steps.
#include "fuzzcheck.h"

#include "rowtable.h"
#include "testfile.h"

#include <cstddef>
#include <cstdint>

namespace {

CellTable load(const QByteArray& bytes, TestHeader& header) {
    CellTable table(TEST_COL_COUNT, TEST_ROW_COUNT);
    fillTestDefaults(table);
    const TestFileContent content = parseTestFile(bytes);
    FUZZ_CHECK(content.steps.size() <= TEST_LAST_STEP);
    for (const QStringList& cells : content.steps)
        FUZZ_CHECK(cells.size() == TEST_COL_COUNT);
    loadTestSteps(content, table, [](const QString&) {});
    header = content.header;
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = FUZZ_BYTES(data, size);
    testFileProblem(bytes);
    TestHeader header;
    const CellTable first = load(bytes, header);
    const QByteArray saved = testFileBytes(header, first);
    TestHeader headerAgain;
    const CellTable second = load(saved, headerAgain);
    FUZZ_CHECK(headerAgain.reporter == header.reporter && headerAgain.unit == header.unit &&
               headerAgain.serial == header.serial);
    // The file holds the steps up to the first "END".
    for (std::int32_t row = 1; row < TEST_ROW_COUNT; ++row) {
        FUZZ_CHECK(first.gridRow(row) == second.gridRow(row));
        if (first.cells(COL_COMMAND, row) == QLatin1String("END"))
            break;
    }
    FUZZ_CHECK(testFileBytes(headerAgain, second) == saved);
    return 0;
}
