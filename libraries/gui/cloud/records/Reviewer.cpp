/*
 * Converts the reviewer type to and from its JSON name and instantiates the record's conversion.
 */
#include "gui/cloud/records/Reviewer.h"

#include "core/enums/Names.h"
#include "core/metaqt/Json.h"
#include "gui/cloud/records/CloudJsonImpl.h"

namespace qov::cloud {

void read(const QJsonValue& value, ReviewerType& type) {
    // Needed first, since toString() turns a non-string into an empty text.
    json::expectType(value, QJsonValue::String);
    type = enums::fromString<ReviewerType>(value.toString().toStdString());
}

QJsonValue write(ReviewerType type) {
    return QString::fromStdString(enums::toString(type));
}

} // namespace qov::cloud

QOV_CLOUD_INSTANTIATE_JSON(qov::cloud::Reviewer)
