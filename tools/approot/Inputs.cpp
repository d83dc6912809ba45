/*
 * Runs the two type registrations once the starting values are set.
 */
#include "tools/approot/Inputs.h"

namespace qov::approot {

Inputs::Inputs() {
    cloud::registerCloudTypes();
    registerUserSettingsType();
}

} // namespace qov::approot

#include "moc_Inputs.cpp"
