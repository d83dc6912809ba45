/*
 * Holds the server list in the base class's items and puts two levels of filter on it: first by
 * kind, storage or worklist, then by institution. New lists arrive through setDicomServers, while
 * views handed out earlier stay in the caches and are returned again. requestUpload looks the
 * server up in the current list and answers by signal.
 */
#include "gui/dicom/InstitutionServers.h"

#include <QSortFilterProxyModel>

namespace qov::dicom {

namespace {

using Roles = model::DicomServersRoles;

} // namespace

InstitutionServers::InstitutionServers(PropertyQt<cloud::DicomServersPtr>& servers, QObject* parent)
    : ConstVector(parent),
      storage_(new model::ValueFilter(int(Roles::serverType), QStringLiteral("storage"), this)),
      worklist_(new model::ValueFilter(int(Roles::serverType), QStringLiteral("worklist"), this)) {
    cloud::registerCloudTypes();
    qRegisterMetaType<ExamPtr>("ExamPtr");
    items = servers.get();
    servers.connectByName(this, "setDicomServers");
}

QHash<int, QByteArray> InstitutionServers::roleNames() const {
    return model::dicomServerRoleNames();
}

QVariant InstitutionServers::roleData(const cloud::DicomServer& item, Roles role) const {
    return model::dicomServerData(item, role);
}

QVariant InstitutionServers::storageServers(cloud::MaybeID institutionID) {
    return view(storage_, storageViews_, institutionID);
}

QVariant InstitutionServers::worklistServers(cloud::MaybeID institutionID) {
    return view(worklist_, worklistViews_, institutionID);
}

QVariant InstitutionServers::view(model::ValueFilter* kind,
                                  std::map<std::int32_t, model::ValueFilter*>& cache,
                                  const cloud::MaybeID& institutionID) {
    // Returning here also keeps the dereferences below from running on an empty id.
    if (!institutionID) {
        return {};
    }
    auto found = cache.find(*institutionID);
    if (found == cache.end()) {
        // A second call for institution 5 finds the filter that the first one made and returns the
        // same pointer, so callers share it and must not delete it.
        found = cache
                    .emplace(*institutionID, new model::ValueFilter(int(Roles::serverInstitution),
                                                                    int(*institutionID), kind))
                    .first;
    }
    // The variant records the static type, so the cast lets a receiver ask for
    // QSortFilterProxyModel* without knowing ValueFilter.
    return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(found->second));
}

void InstitutionServers::requestUpload(ExamPtr exam, std::int32_t serverID) {
    if (items) {
        for (const auto& server : *items) {
            if (server.id == serverID) {
                emit dicomUpload(exam, server);
                return;
            }
        }
    }
    // Reached for a null list as well as for an unknown id, so each request ends in exactly one of
    // the two signals.
    emit serverNotFound(exam);
}

void InstitutionServers::setDicomServers(cloud::DicomServersPtr dicomServers) {
    setItems(std::move(dicomServers));
}

} // namespace qov::dicom

#include "moc_InstitutionServers.cpp"
