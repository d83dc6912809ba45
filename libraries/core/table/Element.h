#pragma once

// Element positions ("element memory"): {x, y} in whole µm for every probe element, at the
// slot of the receive channel it is routed to, in blocks of rx-channels elements.

#include "core/table/ArrayTable.h"

#include <cstdint>

namespace qov {
struct Probe;
}

namespace qov::table {

class Element final : public FixedTable<std::int32_t> {
public:
    static constexpr int slots = 256;

    Element() : FixedTable<std::int32_t>(2 * slots) {}

    /// Throws "Invalid element count: " for fewer than 1 or more than 256 elements, and the
    /// errors of the probe's geometry and element routing.
    void build(const Probe& probe);
};

} // namespace qov::table
