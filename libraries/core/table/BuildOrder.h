#pragma once

// The checks of the build order: a table is decided only after the tables whose outputs it
// consumes, and every kind is handled once per build. Errors carry the build's prefixes.

#include "core/enums/types/TableEnums.h"

#include <set>
#include <vector>

namespace qov::table {

/// Throws "needsRebuild: The <kind>:  depends on the <dependency> so the calls should be
/// re-ordered accordingly." for the first of `dependencies` not yet in `handled`.
void checkDependencies(TableType kind, const std::vector<TableType>& dependencies,
                       const std::set<TableType>& handled);

/// Throws "buildOne not called for table type: <kind>" for the first kind not in `handled`.
void checkAllHandled(const std::set<TableType>& handled);

} // namespace qov::table
