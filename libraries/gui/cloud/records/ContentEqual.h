#pragma once

// Shared, never-modified values (a record or a list of records) compared by what they hold.

#include <memory>

namespace qov::cloud {

/// The same pointer, or both non-null with equal contents; null differs from an empty list.
template <class T>
bool sameContent(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

/// The comparison of an observable shared value: the base of its PropertyEqual.
template <class P>
struct ContentEqual {
    static bool equal(const P& a, const P& b) { return sameContent(a, b); }
};

} // namespace qov::cloud
