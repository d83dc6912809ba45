/*
 * Runs Q_INIT_RESOURCE once per process, from a global function because the macro cannot be used
 * inside a namespace.
 */
#include "resources/Resources.h"

#include <QtGlobal>

#include <mutex>

static void registerTree() {
    Q_INIT_RESOURCE(resources);
}

namespace qov::resources {

void initialise() {
    static std::once_flag once;
    std::call_once(once, registerTree);
}

} // namespace qov::resources
