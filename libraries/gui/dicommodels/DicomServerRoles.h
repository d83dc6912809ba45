#pragma once

// The roles of every DICOM server list model, and a server's value for each.

#include "gui/cloud/records/DicomServer.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QVector>

#include <Qt>

namespace qov::model {

enum class DicomServersRoles : int {
    serverID = Qt::UserRole + 1,
    serverInstitution,
    serverIP,
    serverPort,
    serverAETitle,
    clientAETitle,
    serverType,
    serverImageWidth,
    serverImageHeight,
    serverIsRemovable,
    serverStatus,
    serverSelected,
};

QHash<int, QByteArray> dicomServerRoleNames();

/// The server's value for a role; "serverStatus" and unknown roles give an invalid value.
QVariant dicomServerData(const cloud::DicomServer& server, DicomServersRoles role);

/// The roles whose values differ between two records of one server.
QVector<int> changedServerRoles(const cloud::DicomServer& current, const cloud::DicomServer& next);

/// The same function under its other name.
inline QVector<int> dicomServerChangedRoles(const cloud::DicomServer& current,
                                            const cloud::DicomServer& next) {
    return changedServerRoles(current, next);
}

} // namespace qov::model
