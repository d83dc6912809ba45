/*
 * Compares shared server lists by content and registers the cloud types with Qt's meta-type
 * system.
 */
#include "gui/cloud/DicomServer.h"

#include "gui/cloud/UserInfo.h"

namespace qov::cloud {

bool sameContent(const DicomServersPtr& a, const DicomServersPtr& b) {
    // Two null lists are equal; a null list and an empty one are not.
    return a == b || (a && b && *a == *b);
}

void registerCloudTypes() {
    // The static's initialiser runs the registration once, however often this is called.
    static const bool registered = [] {
        qRegisterMetaType<DicomServer>("cloud::DicomServer");
        qRegisterMetaType<DicomServersPtr>("cloud::DicomServersPtr");
        qRegisterMetaType<MaybeID>("cloud::MaybeID");
        qRegisterMetaType<UserPtr>("cloud::UserPtr");
        return true;
    }();
    (void)registered;
}

} // namespace qov::cloud
