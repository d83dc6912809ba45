/*
 * Lists the storage servers of the current institution and tracks which of them are selected.
 * Changes to the server list or the institution arrive through the two setter slots, which store
 * the value and call refresh; that rebuilds the rows with selectable and merges them into the
 * model. selectable reads the existing rows and rowsInstitution_ to decide whether a selection is
 * carried over or taken from history_. On completion, onExamCompleted reads the selected rows,
 * emits the uploads and writes the choice back to history_, where the next change of institution
 * finds it.
 */
#include "gui/workflowmodels/endofexam/DicomSelections.h"

#include "core/exam/ExamMetaTypes.h"
#include "gui/cloud/records/RecordHelpers.h"

#include <algorithm>

namespace qov {

namespace {

constexpr int selectedRole = static_cast<int>(model::DicomServersRoles::serverSelected);

/// The signals' argument types, under the names the signals spell them.
void registerTypes() {
    // Initialising a static local happens once, so building further models does not repeat the
    // registration.
    static const bool registered = [] {
        cloud::registerCloudTypes();
        qRegisterMetaType<ExamPtr>("ExamPtr");
        qRegisterMetaType<std::int32_t>("std::int32_t");
        qRegisterMetaType<dicom::ServerHistory>("dicom::ServerHistory");
        return true;
    }();
    (void)registered;
}

bool inHistory(const dicom::ServerHistory& history, const cloud::DicomServer& server) {
    // The history holds no server IDs, so title and address must both match; a server whose IP
    // address has changed no longer counts as chosen before.
    return std::any_of(history.servers.begin(), history.servers.end(),
                       [&](const dicom::ServerAddress& a) {
                           return a.applicationEntityTitle == server.application_entity &&
                                  a.ipAddress == server.ip_address;
                       });
}

} // namespace

DicomSelections::DicomSelections(const PropertyQt<cloud::DicomServersPtr>& servers,
                                 const PropertyQt<cloud::MaybeID>& institutionID, History history,
                                 QObject* parent)
    : Vector(parent), servers_(servers.get()), institutionID_(institutionID.get()),
      history_(std::move(history)) {
    registerTypes();
    // No rows exist yet, so this first selection comes wholly from the history. Setting
    // rowsInstitution_ afterwards lets later refreshes keep what the user toggles.
    items = selectable();
    rowsInstitution_ = institutionID_;
    servers.connectByName(this, "setDicomServers", {"cloud::DicomServersPtr"});
    institutionID.connectByName(this, "setInstitutionID", {"cloud::MaybeID"});
}

DicomSelections::~DicomSelections() = default;

QHash<int, QByteArray> DicomSelections::roleNames() const {
    return model::dicomServerRoleNames();
}

QVariant DicomSelections::roleData(const SelectableServer& item,
                                   model::DicomServersRoles role) const {
    if (role == model::DicomServersRoles::serverSelected) {
        return item.selected;
    }
    return model::dicomServerData(item, role);
}

std::vector<SelectableServer> DicomSelections::selectable() const {
    std::vector<SelectableServer> rows;
    if (!servers_ || !institutionID_) {
        return rows;
    }
    const auto history = history_.find(*institutionID_);
    // Compares with the institution of the existing rows, so it holds only as long as
    // rowsInstitution_ has not been updated yet.
    const bool sameInstitution = rowsInstitution_ == institutionID_;
    for (const cloud::DicomServer& server : *servers_) {
        if (server.institution != *institutionID_ || !cloud::isStorageServer(server)) {
            continue;
        }
        SelectableServer row;
        // Assigns just the server part of the row; the selection is decided below.
        static_cast<cloud::DicomServer&>(row) = server;
        const auto kept = std::find_if(items.begin(), items.end(), [&](const SelectableServer& r) {
            return r.id == server.id;
        });
        // A kept row wins over the history, so a server the user has just deselected stays
        // deselected when the list is reloaded.
        if (sameInstitution && kept != items.end()) {
            row.selected = kept->selected;
        } else {
            row.selected = history != history_.end() && inHistory(history->second, server);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void DicomSelections::refresh() {
    std::vector<SelectableServer> rows = selectable();
    // Must follow selectable(): set earlier, it would make a change of institution look like a
    // reload of the same one.
    rowsInstitution_ = institutionID_;
    mergeItems(
        std::move(rows),
        [](const SelectableServer& a, const SelectableServer& b) { return a.id == b.id; },
        [](const SelectableServer& a, const SelectableServer& b) {
            QVector<int> roles = model::changedServerRoles(a, b);
            // The selection is a field of SelectableServer and not of the server record, so its
            // role is added here.
            if (a.selected != b.selected) {
                roles << selectedRole;
            }
            return roles;
        });
}

void DicomSelections::setDicomServers(cloud::DicomServersPtr dicomServers) {
    servers_ = std::move(dicomServers);
    refresh();
}

void DicomSelections::setInstitutionID(cloud::MaybeID institutionID) {
    institutionID_ = institutionID;
    refresh();
}

bool DicomSelections::isSelected(int serverID) const {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const SelectableServer& r) { return r.id == serverID; });
    return found != items.end() && found->selected;
}

void DicomSelections::toggleDicomServer(int serverID, bool isChecked) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const SelectableServer& r) { return r.id == serverID; });
    // An unknown ID or an unchanged state ends here without a notification.
    if (found == items.end() || found->selected == isChecked) {
        return;
    }
    found->selected = isChecked;
    notifyChanged(static_cast<int>(found - items.begin()), {selectedRole});
}

void DicomSelections::onExamCompleted(ExamPtr examPtr) {
    dicom::ServerHistory chosen;
    for (const SelectableServer& row : items) {
        if (row.selected) {
            emit uploadExam(examPtr, row);
            chosen.servers.push_back({row.application_entity, row.ip_address});
        }
    }
    // The history is keyed by institution, so without one there is nothing to record the choice
    // under.
    if (!institutionID_) {
        return;
    }
    const std::int32_t id = *institutionID_;
    // Choosing no server erases the entry, so nothing is preselected next time. In both branches
    // history_ is updated before the signal, so a directly connected receiver that calls history()
    // sees the new state.
    if (chosen.servers.empty()) {
        history_.erase(id);
        emit clearDicomServers(id);
    } else {
        history_[id] = chosen;
        emit upateDicomServers(id, chosen);
    }
}

} // namespace qov

#include "moc_DicomSelections.cpp"
