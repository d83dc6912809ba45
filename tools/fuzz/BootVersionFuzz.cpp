// libFuzzer entry for the version text of a boot package: the input is the package, a zip
// archive, whose "VERSION" entry is inflated no further than the version's limit. An entry is
// read whole up to the limit or cut there; an unreadable archive is a std::runtime_error.

#include "core/zip/Archive.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

constexpr std::size_t versionLimit = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const qov::zip::EntryStart version =
            qov::zip::readEntryStart(data, size, "VERSION", versionLimit);
        check(version.bytes.size() <= versionLimit);
        check(!version.cut || version.bytes.size() == versionLimit);
        (void)QString::fromUtf8(reinterpret_cast<const char*>(version.bytes.data()),
                                static_cast<int>(version.bytes.size()));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
