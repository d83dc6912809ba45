/*
 * Guards the order of a table build by comparing table kinds with the set already handled and
 * throwing on the first one absent.
 */
#include "core/table/BuildOrder.h"

#include "core/enums/Names.h"
#include "core/meta/Errors.h"

namespace qov::table {

void checkDependencies(TableType kind, const std::vector<TableType>& dependencies,
                       const std::set<TableType>& handled) {
    // An empty dependency list passes whatever has been handled.
    for (const TableType dependency : dependencies) {
        if (handled.count(dependency) == 0) {
            throw makeError("needsRebuild: The ", enums::toString(kind), ": ", " depends on the ",
                            enums::toString(dependency),
                            " so the calls should be re-ordered accordingly.");
        }
    }
}

void checkAllHandled(const std::set<TableType>& handled) {
    // The order of values<TableType>() decides which of several missing kinds is named.
    for (const TableType kind : enums::values<TableType>()) {
        if (handled.count(kind) == 0) {
            throw makeError("buildOne not called for table type: ", enums::toString(kind));
        }
    }
}

} // namespace qov::table
