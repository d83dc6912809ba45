#pragma once

// The check of a translation table's structure before Qt reads it. Qt follows the offsets
// and lengths inside a table without bounds when it translates, so a damaged or hostile
// table (a download may be either) makes it read outside the table.

#include <cstddef>
#include <cstdint>

namespace qov::translation {

/// The largest table that is read at all.
inline constexpr std::size_t maxTableSize = std::size_t{16} << 20;

/// True when every block, context chain and message that a translation lookup may follow
/// lies within the table, and the table names no other table to load. Tables made by
/// lrelease pass.
bool isSoundTable(const std::uint8_t* data, std::size_t size);

} // namespace qov::translation
