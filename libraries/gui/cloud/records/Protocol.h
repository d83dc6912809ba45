/*
 * Describes a protocol as a plain record whose field list names its JSON keys, and gives
 * properties a content comparison for shared lists of it.
 */
#pragma once

// The exam protocol of one exam type: its labels in order.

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

struct Protocol {
    std::int32_t institution = 0;
    QString exam_type;
    QString prefix;
    // Order counts: {"a", "b"} and {"b", "a"} make unequal protocols.
    std::vector<QString> labels;
};

inline auto qovFields(const Protocol*) {
    using namespace meta;
    using P = Protocol;
    // Only the labels may be missing: they then read as an empty list, which in turn is written
    // without the key.
    return fields(field("institution", &P::institution).required(),
                  field("exam_type", &P::exam_type).required(),
                  field("prefix", &P::prefix).required(), field("labels", &P::labels));
}
QOV_RECORD_EQUALITY(Protocol)

using ProtocolsPtr = std::shared_ptr<const std::vector<Protocol>>;

} // namespace qov::cloud

namespace qov {
template <>
struct PropertyEqual<cloud::ProtocolsPtr> : cloud::ContentEqual<cloud::ProtocolsPtr> {};
} // namespace qov

QOV_CLOUD_EXTERN_JSON(qov::cloud::Protocol)

Q_DECLARE_METATYPE(qov::cloud::ProtocolsPtr)
