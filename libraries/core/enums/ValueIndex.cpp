#include "core/enums/ValueIndex.h"

#include <utility>

namespace qov::enums::detail {

ValueIndex::ValueIndex(const Entry* table, std::size_t count) : count_(count) {
    for (std::size_t i = 0; i < count && dense_; ++i) {
        dense_ = table[i].value == static_cast<std::int64_t>(i);
    }
    if (dense_) {
        return;
    }
    sorted_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        sorted_.push_back({table[i].value, i});
    }
    // Stable, so that of two rows with one value the later one stays last and is kept.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const Slot& a, const Slot& b) { return a.value < b.value; });
    std::vector<Slot> unique;
    unique.reserve(sorted_.size());
    for (const Slot& slot : sorted_) {
        if (!unique.empty() && unique.back().value == slot.value) {
            unique.back() = slot;
        } else {
            unique.push_back(slot);
        }
    }
    sorted_ = std::move(unique);
}

} // namespace qov::enums::detail
