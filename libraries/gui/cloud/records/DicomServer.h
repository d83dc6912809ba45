#pragma once

// A DICOM server as the cloud delivers it and as the device configures it locally (local
// servers carry negative ids).

#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/CloudJson.h"

#include <boost/optional/optional.hpp>

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::cloud {

/// An optional cloud id (of an institution, ...).
using MaybeID = boost::optional<std::int32_t>;

struct DicomServer {
    std::int32_t id = 0;
    std::int32_t institution = 0;
    QString ip_address;
    QString port;
    QString application_entity;
    boost::optional<std::int32_t> image_width;
    boost::optional<std::int32_t> image_height;
    QString server_type;
    boost::optional<QString> application_entity_scu;
};

inline auto qovFields(const DicomServer*) {
    using namespace meta;
    return fields(field("id", &DicomServer::id).required(),
                  field("institution", &DicomServer::institution).required(),
                  field("ip_address", &DicomServer::ip_address).required(),
                  field("port", &DicomServer::port).required(),
                  field("application_entity", &DicomServer::application_entity).required(),
                  field("image_width", &DicomServer::image_width),
                  field("image_height", &DicomServer::image_height),
                  field("server_type", &DicomServer::server_type).required(),
                  field("application_entity_scu", &DicomServer::application_entity_scu));
}
QOV_RECORD_EQUALITY(DicomServer)

/// A whole server list, shared and never modified; replaced as a whole.
using DicomServersPtr = std::shared_ptr<const std::vector<DicomServer>>;

/// The same pointer, or both non-null with equal servers in equal order.
bool sameContent(const DicomServersPtr& a, const DicomServersPtr& b);

/// Registers the records and pointers of this area with Qt under the names that signals
/// use ("cloud::DicomServersPtr", ...); once.
void registerCloudTypes();

} // namespace qov::cloud

namespace qov {

template <>
struct PropertyEqual<cloud::DicomServersPtr> {
    static bool equal(const cloud::DicomServersPtr& a, const cloud::DicomServersPtr& b) {
        return cloud::sameContent(a, b);
    }
};

} // namespace qov

QOV_CLOUD_EXTERN_JSON(qov::cloud::DicomServer)

Q_DECLARE_METATYPE(qov::cloud::DicomServer)
Q_DECLARE_METATYPE(qov::cloud::DicomServersPtr)
Q_DECLARE_METATYPE(qov::cloud::MaybeID)
