/*
 * Registers ProbeRef from a function-local static's initialiser, so repeated calls do nothing
 * further.
 */
#include "gui/records/Register.h"

#include "gui/records/ProbeRef.h"

namespace qov {

void registerRecordTypes() {
    static const bool registered = [] {
        qRegisterMetaType<ProbeRef>("ProbeRef");
        return true;
    }();
    (void)registered;
}

} // namespace qov
