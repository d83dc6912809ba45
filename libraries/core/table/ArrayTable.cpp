/*
 * Overflow-checked size arithmetic and a bounds-checked byte copy; writeInto grows its vector by
 * the first and fills it through the second.
 */
#include "core/table/ArrayTable.h"

#include <cstring>

namespace qov::table {

bool writeBytes(void* contents, std::uint64_t size, const void* source, std::uint64_t length,
                std::uint64_t offset) {
    // Comparing length first keeps size - length from wrapping, and offset + length is never
    // formed.
    if (length > size || offset > size - length) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (source == nullptr) {
        return false;
    }
    std::memmove(static_cast<std::uint8_t*>(contents) + offset, source, length);
    return true;
}

std::uint64_t grownEntries(std::uint64_t entryBytes, std::uint64_t growBytes, std::uint64_t length,
                           std::uint64_t offset) {
    if (entryBytes == 0 || growBytes == 0 || length > UINT64_MAX - offset) {
        return 0;
    }
    const std::uint64_t end = offset + length;
    // With end 10 and growBytes 4 this gives 3 units, so 12 bytes.
    const std::uint64_t units = end / growBytes + (end % growBytes != 0 ? 1 : 0);
    if (units > UINT64_MAX / growBytes) {
        return 0;
    }
    return units * growBytes / entryBytes;
}

} // namespace qov::table
