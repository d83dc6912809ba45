#pragma once

// A reviewer (a user or a group) to whom exams may be sent.

#include "core/enums/types/CloudEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/CloudJson.h"
#include "gui/cloud/records/ContentEqual.h"

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::cloud {

struct Reviewer {
    std::int32_t id = 0;
    QString name;
    std::int32_t institution = 0;
    ReviewerType type = ReviewerType::group;
};

inline auto qovFields(const Reviewer*) {
    using namespace meta;
    using R = Reviewer;
    return fields(field("id", &R::id).required(), field("name", &R::name).required(),
                  field("institution", &R::institution).required(),
                  field("type", &R::type).required());
}
QOV_RECORD_EQUALITY(Reviewer)

using ReviewersPtr = std::shared_ptr<const std::vector<Reviewer>>;

/// The type as its JSON name, "group" or "user"; other values and names fail with the name
/// table's errors.
void read(const QJsonValue& value, ReviewerType& type);
QJsonValue write(ReviewerType type);

} // namespace qov::cloud

namespace qov {
template <>
struct PropertyEqual<cloud::ReviewersPtr> : cloud::ContentEqual<cloud::ReviewersPtr> {};
} // namespace qov

QOV_CLOUD_EXTERN_JSON(qov::cloud::Reviewer)

Q_DECLARE_METATYPE(qov::cloud::ReviewersPtr)
