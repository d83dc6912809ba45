#pragma once

#include "core/enums/Entry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::enums::detail {

/// Finds the table row that names a value. Tables whose values run 0..N-1 in row order are
/// indexed directly; others (single-bit flags) are searched in a sorted copy. Finding
/// allocates nothing. Where a table gives one value twice, the later row names it.
class ValueIndex {
public:
    static constexpr std::ptrdiff_t npos = -1;

    ValueIndex(const Entry* table, std::size_t count);

    /// The row of the value's name, or npos.
    std::ptrdiff_t find(std::int32_t value) const noexcept {
        if (dense_) {
            return value >= 0 && static_cast<std::size_t>(value) < count_ ? value : npos;
        }
        const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), value,
                                         [](const Slot& s, std::int32_t v) { return s.value < v; });
        return it != sorted_.end() && it->value == value ? static_cast<std::ptrdiff_t>(it->row)
                                                         : npos;
    }

    /// Whether a row names its value (it is not overridden by a later row).
    bool names(const Entry* table, std::size_t row) const noexcept {
        return find(table[row].value) == static_cast<std::ptrdiff_t>(row);
    }

private:
    struct Slot {
        std::int32_t value;
        std::size_t row;
    };

    bool dense_ = true;
    std::size_t count_ = 0;
    std::vector<Slot> sorted_;
};

} // namespace qov::enums::detail
