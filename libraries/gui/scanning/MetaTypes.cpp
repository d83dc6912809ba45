/*
 * Registers each record type with Qt under two spellings, inside a static initialiser that C++
 * runs once, even when first calls coincide.
 */
#include "gui/scanning/MetaTypes.h"

namespace qov {

void registerScanningTypes() {
    static const bool done = [] {
        qRegisterMetaType<FreezeInfo>("qov::FreezeInfo");
        qRegisterMetaType<FreezeInfo>("FreezeInfo");
        qRegisterMetaType<connectivity::Optimization>("qov::connectivity::Optimization");
        qRegisterMetaType<connectivity::Optimization>("connectivity::Optimization");
        return true;
    }();
    (void)done;
}

} // namespace qov
