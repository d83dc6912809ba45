/*
 * Lists the servers that belong to the user's institutions and tracks an echo for each. A new user
 * or a new server list is stored and the rows are merged with a freshly filtered list. An echo
 * request marks its rows as in progress and emits echoRequest; the answer comes back through
 * updateEchoStatus, which sets the row's result and clears isEchoing once no row is in progress.
 */
#include "gui/dicommodels/DicomServers.h"

#include <algorithm>
#include <set>

namespace qov::model {

namespace {

using Status = dicom::cecho::StatusQt;

constexpr int statusRole = static_cast<int>(DicomServersRoles::serverStatus);

} // namespace

std::vector<StatusServer> userInstitutionServers(const cloud::UserPtr& user,
                                                 const cloud::DicomServersPtr& servers) {
    std::vector<StatusServer> rows;
    if (!user || !servers) {
        return rows;
    }
    // A set, so an institution listed twice among the user's roles still lets each server through
    // once. Entries without an id are skipped.
    std::set<std::int32_t> institutions;
    for (const auto& institution : user->institutionroles) {
        if (institution.id) {
            institutions.insert(*institution.id);
        }
    }
    for (const auto& server : *servers) {
        if (institutions.count(server.institution) != 0) {
            rows.push_back({server, Status::Notechoed});
        }
    }
    return rows;
}

DicomServers::DicomServers(PropertyQt<cloud::UserPtr>& user,
                           PropertyQt<cloud::DicomServersPtr>& servers, QObject* parent)
    : Vector(parent), user_(user.get()), servers_(servers.get()) {
    cloud::registerCloudTypes();
    // Filled directly, without change signals: no view can be attached while the constructor runs.
    items = userInstitutionServers(user_, servers_);
    user.connectByName(this, "onNewUserInfo");
    servers.connectByName(this, "setDicomServers");
}

QHash<int, QByteArray> DicomServers::roleNames() const {
    return dicomServerRoleNames();
}

QVariant DicomServers::roleData(const StatusServer& item, DicomServersRoles role) const {
    if (role == DicomServersRoles::serverStatus) {
        // A state outside 0 to 3 is shown as -1: 2 stays 2, 4 becomes -1.
        return item.status >= 0 && item.status <= 3 ? item.status : -1;
    }
    return dicomServerData(item.server, role);
}

void DicomServers::onNewUserInfo(cloud::UserPtr userInfo) {
    user_ = std::move(userInfo);
    refresh();
}

void DicomServers::setDicomServers(cloud::DicomServersPtr dicomServers) {
    servers_ = std::move(dicomServers);
    refresh();
}

void DicomServers::refresh() {
    // The freshly filtered rows all start as Notechoed, so the echo state is reset here as well.
    setEchoing(false);
    mergeItems(
        userInstitutionServers(user_, servers_),
        [](const StatusServer& a, const StatusServer& b) { return a.server.id == b.server.id; },
        [](const StatusServer& a, const StatusServer& b) {
            // The record comparison knows nothing of the echo state, so its role is added
            // separately.
            QVector<int> roles = changedServerRoles(a.server, b.server);
            if (a.status != b.status) {
                roles << statusRole;
            }
            return roles;
        });
}

void DicomServers::setEchoing(bool echoing) {
    if (isEchoing_ != echoing) {
        isEchoing_ = echoing;
        emit isEchoingChanged(echoing);
    }
}

void DicomServers::setStatus(std::size_t row, int status) {
    if (items[row].status != status) {
        items[row].status = status;
        notifyChanged(static_cast<int>(row), {statusRole});
    }
}

void DicomServers::echoAll() {
    // With no rows no request would go out, and no answer would come to clear isEchoing.
    if (items.empty()) {
        return;
    }
    setEchoing(true);
    // All rows are marked before the first request goes out. A directly connected receiver may
    // answer during the emit; were rows marked one by one, the first answer would find none in
    // progress and clear isEchoing too early.
    for (std::size_t row = 0; row < items.size(); ++row) {
        setStatus(row, Status::Inprogress);
    }
    // Copies: a receiver connected directly may change the rows.
    const std::vector<StatusServer> rows = items;
    for (const auto& row : rows) {
        emit echoRequest(row.server);
    }
}

void DicomServers::echoServer(int id) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [id](const StatusServer& s) { return s.server.id == id; });
    if (found == items.end()) {
        return;
    }
    setEchoing(true);
    setStatus(static_cast<std::size_t>(found - items.begin()), Status::Inprogress);
    // A copy, because a receiver may change the rows during the emit and leave the iterator
    // dangling.
    const cloud::DicomServer server = found->server;
    emit echoRequest(server);
}

void DicomServers::updateEchoStatus(cloud::DicomServer server, bool isPinged) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const StatusServer& s) {
        return s.server.id == server.id;
    });
    if (found != items.end()) {
        setStatus(static_cast<std::size_t>(found - items.begin()),
                  isPinged ? Status::Success : Status::Failed);
    }
    // Recomputed even when the server has left the list. With two rows in progress, the first
    // answer keeps the flag true and the second clears it.
    setEchoing(std::any_of(items.begin(), items.end(),
                           [](const StatusServer& s) { return s.status == Status::Inprogress; }));
}

} // namespace qov::model

#include "moc_DicomServers.cpp"
