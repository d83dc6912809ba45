/*
 * Registers both wrapper types with Qt once per process, through a static initialiser, so that
 * queued signals can copy them.
 */
#include "gui/parameter/CollectionWrapper.h"

#include "gui/parameter/ProbeWrapper.h"

namespace qov {

void registerParameterTypes() {
    static const bool registered = [] {
        qRegisterMetaType<CollectionWrapper>("qov::CollectionWrapper");
        qRegisterMetaType<ProbeWrapper>("qov::ProbeWrapper");
        return true;
    }();
    (void)registered;
}

} // namespace qov
