#pragma once

// A probe that the cloud knows for the signed-in user, with its scanner.

#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/CloudJson.h"
#include "gui/cloud/records/ContentEqual.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::cloud {

/// The "device" of a probe record: the scanner itself.
struct ProbeDevice {
    std::int32_t id = 0;
    QString serial;
    QString model;
};

inline auto qovFields(const ProbeDevice*) {
    using namespace meta;
    using D = ProbeDevice;
    return fields(field("id", &D::id).required(), field("serial", &D::serial).required(),
                  field("model", &D::model).required());
}
QOV_RECORD_EQUALITY(ProbeDevice)

struct ProbeInfo {
    std::int32_t id = 0;
    QString name;
    std::int32_t institution = 0;
    ProbeDevice device;
};

inline auto qovFields(const ProbeInfo*) {
    using namespace meta;
    using P = ProbeInfo;
    return fields(field("id", &P::id).required(), field("name", &P::name).required(),
                  field("institution", &P::institution).required(),
                  field("device", &P::device).required());
}
QOV_RECORD_EQUALITY(ProbeInfo)

/// The whole list, shared and never modified; null when there is none.
using ProbesPtr = std::shared_ptr<const std::vector<ProbeInfo>>;

} // namespace qov::cloud

namespace qov {
template <>
struct PropertyEqual<cloud::ProbesPtr> : cloud::ContentEqual<cloud::ProbesPtr> {};
} // namespace qov

QOV_CLOUD_EXTERN_JSON(qov::cloud::ProbeDevice)
QOV_CLOUD_EXTERN_JSON(qov::cloud::ProbeInfo)

Q_DECLARE_METATYPE(qov::cloud::ProbesPtr)
