// The settings file TEZCON.cfg: any bytes load without harm, the port lands
// in the known range, and what is saved loads back as the same settings.
#include "fuzzcheck.h"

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

Loaded load(const QByteArray& bytes, ConnectionSettings& settings) {
    settings = ConnectionSettings{};
    loadSettingsRecords(bytes, settings);
    const std::int32_t port = settings.port.toInt();
    FUZZ_CHECK(port >= PORT_NUMBER_MIN && port <= PORT_NUMBER_MAX);
    FUZZ_CHECK(settings.gpibName.size() <= GPIB_NAME_MAX);
    return {settings.port, settings.baud, settings.ioType, settings.gpibAddress, settings.gpibName};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ConnectionSettings settings;
    const Loaded first = load(FUZZ_BYTES(data, size), settings);
    fillSettingsRecord(settings);
    const QByteArray saved = encodeSettingsRecord(settings.record);
    FUZZ_CHECK(saved.size() == SETTINGS_RECORD_SIZE);
    FUZZ_CHECK(load(saved, settings) == first);
    return 0;
}
