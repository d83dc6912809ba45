/*
 * Converts between the server record that the models share and the flat row that the database
 * stores. One field list ties column names to members, and two functions copy a server in either
 * direction. Both fill their result by position, so a member added or moved in either struct has
 * to be matched in them.
 */
#pragma once

// One locally configured DICOM server as a row of the table "servers".

#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "gui/cloud/records/DicomServer.h"

#include <boost/optional/optional.hpp>

#include <QString>

#include <cstdint>
#include <vector>

namespace qov::model {

struct LocalDicomServer {
    std::int32_t id = 0;
    std::int32_t institution = 0;
    QString ip_address;
    QString port;
    QString application_entity;
    boost::optional<std::int32_t> image_width;
    boost::optional<std::int32_t> image_height;
    std::vector<QString> transfer_syntax;
    QString server_type;
    boost::optional<QString> application_entity_scu;
};

// The pointer only selects this overload by type; it has no name and is not read.
inline auto qovFields(const LocalDicomServer*) {
    using namespace meta;
    using L = LocalDicomServer;
    return fields(field("id", &L::id).required(), field("institution", &L::institution).required(),
                  field("ip_address", &L::ip_address).required(),
                  field("port", &L::port).required(),
                  field("application_entity", &L::application_entity).required(),
                  field("image_width", &L::image_width), field("image_height", &L::image_height),
                  field("transfer_syntax", &L::transfer_syntax),
                  field("server_type", &L::server_type).required(),
                  field("application_entity_scu", &L::application_entity_scu));
}

// The row's transfer syntaxes are not carried over, so a row converted to a server and back has an
// empty list there.
inline cloud::DicomServer toServer(const LocalDicomServer& row) {
    return {row.id,           row.institution,        row.ip_address,
            row.port,         row.application_entity, row.image_width,
            row.image_height, row.server_type,        row.application_entity_scu};
}

// The empty braces take the place of transfer_syntax and keep the values after them in line with
// their members.
inline LocalDicomServer toRow(const cloud::DicomServer& server) {
    return {server.id,
            server.institution,
            server.ip_address,
            server.port,
            server.application_entity,
            server.image_width,
            server.image_height,
            {},
            server.server_type,
            server.application_entity_scu};
}

} // namespace qov::model
