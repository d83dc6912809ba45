#pragma once

// The captures of a session filtered by a list of ids (its trashed captures), lazily and
// in order.

#include <boost/range/adaptor/filtered.hpp>

#include <QUuid>

#include <algorithm>
#include <vector>

namespace qov::exam {

/// Passes an item whose id is in `ids` when `chosen`, one whose id is not otherwise.
struct ChosenIds {
    const std::vector<QUuid>* ids = nullptr;
    bool chosen = false;

    template <class Item>
    bool operator()(const Item& item) const {
        return (std::find(ids->begin(), ids->end(), item.id) != ids->end()) == chosen;
    }
};

/// Holds references to `ids` and `captures`; both must outlive the range.
template <class Captures>
auto rangeBetweenIds(const std::vector<QUuid>& ids, bool chosen, const Captures& captures) {
    return captures | boost::adaptors::filtered(ChosenIds{&ids, chosen});
}

} // namespace qov::exam
