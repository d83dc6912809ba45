#include "core/table/SectionBit.h"

#include "core/enums/Names.h"

#include <array>

namespace qov::table {

namespace {

// In value order; the bits are not in that order.
constexpr std::array<std::int32_t, 6> bits{4, 1, 2, 16, 32, 8};
static_assert(bits.size() == enums::count<EventConfigSection>());

} // namespace

std::int32_t sectionBit(EventConfigSection section) {
    const auto value = static_cast<std::int32_t>(section);
    if (value < 0 || value >= static_cast<std::int32_t>(bits.size())) {
        return -1;
    }
    return bits[static_cast<std::size_t>(value)];
}

} // namespace qov::table
