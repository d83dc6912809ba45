/*
 * Translates between server records and the roles of a list model. One function names the roles
 * for the views, one reads a role's value from a record, and one compares two records and lists
 * the roles a view has to read again. A role that is added has to be considered in all three.
 */
#include "gui/dicommodels/DicomServerRoles.h"

namespace qov::model {

namespace {

int role(DicomServersRoles r) {
    return static_cast<int>(r);
}

// An empty optional becomes an invalid QVariant, so a view can tell a size that is not set from a
// size of 0.
template <class T>
QVariant optionalValue(const boost::optional<T>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QHash<int, QByteArray> dicomServerRoleNames() {
    using R = DicomServersRoles;
    return {{role(R::serverID), "serverID"},
            {role(R::serverInstitution), "serverInstitution"},
            {role(R::serverIP), "serverIP"},
            {role(R::serverPort), "serverPort"},
            {role(R::serverAETitle), "serverAETitle"},
            {role(R::clientAETitle), "clientAETitle"},
            {role(R::serverType), "serverType"},
            {role(R::serverImageWidth), "serverImageWidth"},
            {role(R::serverImageHeight), "serverImageHeight"},
            {role(R::serverIsRemovable), "serverIsRemovable"},
            {role(R::serverStatus), "serverStatus"},
            {role(R::serverSelected), "serverSelected"}};
}

QVariant dicomServerData(const cloud::DicomServer& server, DicomServersRoles r) {
    using R = DicomServersRoles;
    switch (r) {
    case R::serverID:
        return int(server.id);
    case R::serverInstitution:
        return int(server.institution);
    case R::serverIP:
        return server.ip_address;
    case R::serverPort:
        return server.port;
    case R::serverAETitle:
        return server.application_entity;
    case R::clientAETitle:
        // A title that is not set still yields a string, not an invalid value as the image sizes
        // do.
        return server.application_entity_scu.value_or(QString(""));
    case R::serverType:
        return server.server_type;
    case R::serverImageWidth:
        return optionalValue(server.image_width);
    case R::serverImageHeight:
        return optionalValue(server.image_height);
    case R::serverIsRemovable:
        // The sign of the id decides: -3 is removable, 0 and 12 are not.
        return server.id < 0;
    case R::serverSelected:
        return false;
    // The record carries no echo state, so this role ends in the invalid value below;
    // DicomServers::roleData answers it before calling here.
    case R::serverStatus:
        break;
    }
    return {};
}

QVector<int> changedServerRoles(const cloud::DicomServer& a, const cloud::DicomServer& b) {
    using R = DicomServersRoles;
    QVector<int> roles;
    // Removability is derived from the id, so both roles are reported together, even when the sign
    // stays the same.
    if (a.id != b.id) {
        roles << role(R::serverID) << role(R::serverIsRemovable);
    }
    // A record field left out of this table would change without the views being told.
    const std::pair<bool, R> checks[] = {
        {a.institution != b.institution, R::serverInstitution},
        {a.ip_address != b.ip_address, R::serverIP},
        {a.port != b.port, R::serverPort},
        {a.application_entity != b.application_entity, R::serverAETitle},
        {a.application_entity_scu != b.application_entity_scu, R::clientAETitle},
        {a.server_type != b.server_type, R::serverType},
        {a.image_width != b.image_width, R::serverImageWidth},
        {a.image_height != b.image_height, R::serverImageHeight},
    };
    for (const auto& [changed, r] : checks) {
        if (changed) {
            roles << role(r);
        }
    }
    return roles;
}

} // namespace qov::model
