// The ".seq" file: any bytes load into the table, and the table saved and
// loaded again holds the same cells.
#include "fuzzcheck.h"

#include "rowtable.h"
#include "seqfile.h"

#include <cstddef>
#include <cstdint>

namespace {

CellTable load(const QByteArray& bytes) {
    CellTable table(SEQ_COL_COUNT, SEQ_ROW_COUNT);
    fillSequenceDefaults(table);
    loadSequenceBytes(bytes, table, [](const QString&) {});
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CellTable first = load(FUZZ_BYTES(data, size));
    const QByteArray saved = sequenceFileBytes(first);
    const CellTable second = load(saved);
    for (std::int32_t row = 0; row < SEQ_ROW_COUNT; ++row)
        FUZZ_CHECK(first.gridRow(row) == second.gridRow(row));
    FUZZ_CHECK(sequenceFileBytes(second) == saved);
    sequenceCsvBytes(first);
    return 0;
}
