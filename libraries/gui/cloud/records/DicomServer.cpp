/*
 * Compares server lists by content, registers the cloud record types with Qt under fixed names,
 * and instantiates DicomServer's JSON conversion.
 */
#include "gui/cloud/records/DicomServer.h"

#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/CloudJsonImpl.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPicture.h"
#include "gui/cloud/records/UserPictureLink.h"

namespace qov::cloud {

bool sameContent(const DicomServersPtr& a, const DicomServersPtr& b) {
    // The pointer test makes two nulls equal and spares a shared list the walk; null against an
    // empty list is unequal.
    return a == b || (a && b && *a == *b);
}

void registerCloudTypes() {
    // The static's initializer runs once, on the first call, even with concurrent callers.
    static const bool registered = [] {
        // Queued connections look types up by name, so these strings must match the spelling in
        // the signals.
        qRegisterMetaType<DicomServer>("cloud::DicomServer");
        qRegisterMetaType<DicomServersPtr>("cloud::DicomServersPtr");
        qRegisterMetaType<MaybeID>("cloud::MaybeID");
        qRegisterMetaType<UserPtr>("cloud::UserPtr");
        qRegisterMetaType<ProbesPtr>("cloud::ProbesPtr");
        qRegisterMetaType<ReviewersPtr>("cloud::ReviewersPtr");
        qRegisterMetaType<AnnotationBundlesPtr>("cloud::AnnotationBundlesPtr");
        qRegisterMetaType<ProtocolsPtr>("cloud::ProtocolsPtr");
        qRegisterMetaType<UserPicturesPtr>("cloud::UserPicturesPtr");
        qRegisterMetaType<UserPictureLinksPtr>("cloud::UserPictureLinksPtr");
        return true;
    }();
    (void)registered;
}

} // namespace qov::cloud

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::DicomServer)
