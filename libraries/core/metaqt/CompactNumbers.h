#pragma once

// Which records leave out default numbers when written compactly.

#include <type_traits>

namespace qov::json {

/// Specialise as std::true_type for a record whose compact form also leaves out numbers that
/// are not required and hold their defaults (a read restores them). Other records keep them.
template <class R>
struct CompactOmitsNumbers : std::false_type {};

} // namespace qov::json
