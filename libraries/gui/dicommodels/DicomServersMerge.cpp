/*
 * Joins two server lists into one property. Each setter ignores a list with the same content as
 * the one held; otherwise it stores the list and rebuilds the merged one.
 */
#include "gui/dicommodels/DicomServersMerge.h"

namespace qov::model {

cloud::DicomServersPtr mergeDicomServers(const cloud::DicomServersPtr& cloudServers,
                                         const cloud::DicomServersPtr& localServers) {
    // Passing a list through shares the pointer and copies no records. When both are empty or
    // null, the cloud pointer is returned, which may be null.
    if (!localServers || localServers->empty()) {
        return cloudServers;
    }
    if (!cloudServers || cloudServers->empty()) {
        return localServers;
    }
    // Built in a new vector because the inputs are shared with their owners. Two local and three
    // cloud servers give five rows, the cloud's starting at index 2; duplicates are kept.
    auto merged = std::make_shared<std::vector<cloud::DicomServer>>(*localServers);
    merged->insert(merged->end(), cloudServers->begin(), cloudServers->end());
    return merged;
}

DicomServersMerge::DicomServersMerge(PropertyQt<cloud::DicomServersPtr>& cloudServers,
                                     PropertyQt<cloud::DicomServersPtr>& localServers,
                                     QObject* parent)
    : QObject(parent), cloud_(cloudServers.get()), local_(localServers.get()),
      merged_(this, &DicomServersMerge::dicomServersChanged, mergeDicomServers(cloud_, local_)) {
    cloud::registerCloudTypes();
    cloudServers.connectByName(this, "setCloudServers");
    localServers.connectByName(this, "setLocalServers");
}

void DicomServersMerge::setCloudServers(cloud::DicomServersPtr cloud) {
    if (cloud::sameContent(cloud, cloud_)) {
        return;
    }
    cloud_ = std::move(cloud);
    update();
}

void DicomServersMerge::setLocalServers(cloud::DicomServersPtr local) {
    if (cloud::sameContent(local, local_)) {
        return;
    }
    local_ = std::move(local);
    update();
}

void DicomServersMerge::update() {
    merged_.set(mergeDicomServers(cloud_, local_));
}

} // namespace qov::model

#include "moc_DicomServersMerge.cpp"
