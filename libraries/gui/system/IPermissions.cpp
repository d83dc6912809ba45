/*
 * Forwards the permission service to the free permission functions and holds no state of its own.
 */
#include "gui/system/IPermissions.h"

#include <utility>

namespace qov::system {

bool Permissions::hasPermission(OSPermission kind) {
    return hasOSPermission(kind);
}

void Permissions::requestPermission(OSPermission kind, PermissionDone done) {
    requestOSPermission(kind, std::move(done));
}

void Permissions::openPermissionSettings(OSPermission kind) {
    // Goes through the explaining call so that the dialog carries the kind's rationale.
    explainOSPermission(kind);
}

} // namespace qov::system
