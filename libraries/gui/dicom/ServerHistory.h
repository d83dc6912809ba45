/*
 * Pairs each member of the two structs with a named key, so that the record layer can handle them
 * generically. A qovFields overload is picked by the type of its pointer argument, and the
 * metatype declaration lets a whole history travel in a QVariant.
 */
#pragma once

// The DICOM servers last chosen for an institution, as the institution store keeps them.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <QMetaType>
#include <QString>

#include <vector>

namespace qov::dicom {

struct ServerAddress {
    QString applicationEntityTitle;
    QString ipAddress;
};

inline auto qovFields(const ServerAddress*) {
    using namespace meta;
    return fields(
        field("application entity title", &ServerAddress::applicationEntityTitle).required(),
        field("ip address", &ServerAddress::ipAddress).required());
}
QOV_RECORD_EQUALITY(ServerAddress)

struct ServerHistory {
    std::vector<ServerAddress> servers;
};

inline auto qovFields(const ServerHistory*) {
    using namespace meta;
    return fields(field("servers", &ServerHistory::servers));
}
QOV_RECORD_EQUALITY(ServerHistory)

} // namespace qov::dicom

Q_DECLARE_METATYPE(qov::dicom::ServerHistory)
