// The settings file TEZCON.cfg: any bytes load without harm, the port lands
// in the known range, and what is saved loads back as the same settings.
#include "fuzzcheck.h"

#include "channel.h"
#include "settings.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

struct Loaded {
    QString port;
    std::int32_t baud, ioType, gpibAddr;
    QString gpibName;
    bool operator==(const Loaded& other) const {
        return port == other.port && baud == other.baud && ioType == other.ioType &&
               gpibAddr == other.gpibAddr && gpibName == other.gpibName;
    }
};

Loaded load(const QByteArray& bytes) {
    resetSettingsGlobals();
    loadInitRecords(bytes);
    const std::int32_t port = PORT_STR.toInt();
    FUZZ_CHECK(port >= PORT_NUMBER_MIN && port <= PORT_NUMBER_MAX);
    FUZZ_CHECK(GPIB_NAME.size() <= GPIBNAME_MAX);
    return {PORT_STR, PORT_BAUD, IO_TYPE, GPIB_ADDR, GPIB_NAME};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Loaded first = load(FUZZ_BYTES(data, size));
    fillInitRecord();
    const QByteArray saved = encodeInitRecord(INIT);
    FUZZ_CHECK(saved.size() == INITYP_SIZE);
    FUZZ_CHECK(load(saved) == first);
    return 0;
}
