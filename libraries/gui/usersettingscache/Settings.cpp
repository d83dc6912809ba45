/*
 * Field-by-field equality for the usage records and the settings made of them, which lets
 * PropertyEqual tell a changed record from an equal copy, and the Qt registration of the settings
 * pointer.
 */
#include "gui/usersettingscache/Settings.h"

namespace qov::user {

bool operator==(const ProbeUsage& a, const ProbeUsage& b) {
    return a.probeSerial == b.probeSerial && a.used == b.used && a.probeModel == b.probeModel;
}

bool operator==(const WorkflowUsage& a, const WorkflowUsage& b) {
    return a.applicationId == b.applicationId && a.workflowId == b.workflowId && a.used == b.used &&
           a.probeModel == b.probeModel;
}

bool operator==(const NeedleUsage& a, const NeedleUsage& b) {
    return a.needleType == b.needleType && a.used == b.used;
}

bool operator==(const RecentLiveCall& a, const RecentLiveCall& b) {
    return a.recipient == b.recipient && a.dateTime == b.dateTime;
}

// The lists compare element by element, so the same entries in another order count as a change.
bool operator==(const Settings& a, const Settings& b) {
    return a.probeUsage == b.probeUsage && a.workflowUsage == b.workflowUsage &&
           a.needleUsage == b.needleUsage && a.recentLiveCalls == b.recentLiveCalls;
}

} // namespace qov::user

namespace qov {

void registerUserSettingsType() {
    // A function-local static is initialized once, even when threads race, so later calls skip the
    // registration.
    static const bool registered = [] {
        qRegisterMetaType<UserSettingsPtr>("UserSettingsPtr");
        return true;
    }();
    (void)registered;
}

} // namespace qov
