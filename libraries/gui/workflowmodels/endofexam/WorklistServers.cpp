/*
 * Counts the current institution's worklist servers and tells whether the last status reported for
 * them includes a failure, a success or both. The server list, the institution and the statuses
 * arrive in separate slots; each stores its input and recomputes from the full state, so the
 * result does not depend on which arrives first. The count and the two flags are announced only
 * when they change.
 */
#include "gui/workflowmodels/endofexam/WorklistServers.h"

#include "gui/cloud/records/RecordHelpers.h"

namespace qov {

WorklistServers::WorklistServers(const PropertyQt<cloud::DicomServersPtr>& dicomServers,
                                 const PropertyQt<cloud::MaybeID>& institutionID, QObject* parent)
    : QObject(parent), dicomServers_(dicomServers.get()), institutionID_(institutionID.get()) {
    // Qt looks up the argument types of queued calls by name, so they are registered before the
    // connections are made.
    cloud::registerCloudTypes();
    qRegisterMetaType<std::int32_t>("std::int32_t");
    count_ = countServers();
    // The slots are named as text here, so renaming either one needs the same change in these two
    // lines.
    dicomServers.connectByName(this, "setDicomServers", {"cloud::DicomServersPtr"});
    institutionID.connectByName(this, "setInstitutionID", {"cloud::MaybeID"});
}

WorklistServers::~WorklistServers() = default;

QVariant WorklistServers::institutionID() const {
    return institutionID_ ? QVariant(static_cast<int>(*institutionID_)) : QVariant();
}

void WorklistServers::setStatus(std::int32_t serverID, bool success) {
    statuses_[serverID] = success;
    refreshFlags();
}

void WorklistServers::setDicomServers(cloud::DicomServersPtr dicomServers) {
    dicomServers_ = std::move(dicomServers);
    refreshCount();
    refreshFlags();
}

void WorklistServers::setInstitutionID(cloud::MaybeID institutionID) {
    institutionID_ = institutionID;
    emit institutionIDChanged(this->institutionID());
    refreshCount();
    refreshFlags();
}

// Without an institution no server counts, so the count falls to 0 and both flags to false.
bool WorklistServers::counts(const cloud::DicomServer& server) const {
    return institutionID_ && server.institution == *institutionID_ &&
           cloud::isWorklistServer(server);
}

int WorklistServers::countServers() const {
    if (!dicomServers_) {
        return 0;
    }
    int n = 0;
    for (const cloud::DicomServer& server : *dicomServers_) {
        n += counts(server) ? 1 : 0;
    }
    return n;
}

void WorklistServers::refreshCount() {
    const int n = countServers();
    if (n != count_) {
        count_ = n;
        emit countChanged(count_);
    }
}

void WorklistServers::refreshFlags() {
    bool failure = false;
    bool success = false;
    if (dicomServers_) {
        for (const cloud::DicomServer& server : *dicomServers_) {
            const auto status = statuses_.find(server.id);
            // A server with no status yet sets neither flag. With statuses 1 = true and 2 = false,
            // and both servers counting, both flags end up true.
            if (status != statuses_.end() && counts(server)) {
                (status->second ? success : failure) = true;
            }
        }
    }
    if (failure != hasFailure_) {
        hasFailure_ = failure;
        emit hasFailureChanged(hasFailure_);
    }
    if (success != hasSuccess_) {
        hasSuccess_ = success;
        emit hasSuccessChanged(hasSuccess_);
    }
}

} // namespace qov

#include "moc_WorklistServers.cpp"
