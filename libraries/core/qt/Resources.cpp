#include "core/qt/Resources.h"

#include <QtGlobal>

// The resource tree is compiled from the collection file "resources.qrc" of the
// resources target when the build has one. Its registration functions live in the global
// namespace, so the Qt macros are used out here.
#ifdef QOV_HAVE_RESOURCE_TREE
static void registerTree() {
    Q_INIT_RESOURCE(resources);
}
static void unregisterTree() {
    Q_CLEANUP_RESOURCE(resources);
}
#else
static void registerTree() {}
static void unregisterTree() {}
#endif

namespace qov {

int initResources() {
    registerTree();
    return 1;
}

int cleanupResources() {
    unregisterTree();
    return 1;
}

} // namespace qov
