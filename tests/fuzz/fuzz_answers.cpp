// The source's answers: any answer to any polling slot is read without harm
// and within the widths the fields take.
#include "fuzzcheck.h"

#include "answerdecoder.h"
#include "cp1252.h"

#include <QtEndian>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    // The first four bytes pick the slot (any value, as the polling slot may hold).
    const std::int32_t slot = qFromLittleEndian<std::int32_t>(data);
    const QString answer = fromCp1252(FUZZ_BYTES(data + 4, size - 4));
    const QString trimmed = trimAnswer(answer);
    FUZZ_CHECK(trimAnswer(trimmed) == trimmed);
    FUZZ_CHECK(answer.contains(trimmed));

    const ProfileQuery& entry = SourceProfile::tez().entry(slot);
    FUZZ_CHECK(fieldText(entry.kind, trimmed).size() <= 8);
    const bool fits = answerFits(entry, trimmed);
    // A value that fits is a finite number; nothing that fits is glued to
    // anything after its unit.
    if (fits && entry.unit)
        FUZZ_CHECK(!std::isnan(measuredNumber(trimmed)));
    if (entry.kind == AnswerKind::Switch)
        switchOn(Switch(entry.value.row), trimmed);
    statusWord(trimmed);

    const Identification id = splitIdentification(trimmed);
    FUZZ_CHECK(id.revision.size() <= 49);
    FUZZ_CHECK(trimmed.startsWith(id.manufacturer));
    decodeOptions(trimmed);
    return 0;
}
