#pragma once

// The records of a list that two ids bound: from the record with the first id to the record
// with the second id, both included, in list order.

#include <QUuid>

#include <algorithm>
#include <vector>

namespace qov::exam {

/// References to the records from the first whose `id` is `first` to the first after it
/// whose `id` is `last`; empty when either is missing.
template <class Record>
std::vector<const Record*> rangeBoundedByIds(const std::vector<Record>& records, const QUuid& first,
                                             const QUuid& last) {
    const auto begin = std::find_if(records.begin(), records.end(),
                                    [&](const Record& r) { return r.id == first; });
    if (begin == records.end()) {
        return {};
    }
    const auto end =
        std::find_if(begin, records.end(), [&](const Record& r) { return r.id == last; });
    if (end == records.end()) {
        return {};
    }
    std::vector<const Record*> range;
    for (auto it = begin; it != end + 1; ++it) {
        range.push_back(&*it);
    }
    return range;
}

} // namespace qov::exam
