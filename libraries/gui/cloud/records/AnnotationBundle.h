/*
 * Defines the annotation records and describes their fields once, for generic code to use. A
 * bundle holds a list of categories, and each category its labels. Lists of bundles are shared as
 * pointers to const and compared by content.
 */
#pragma once

// The annotation labels of one exam type, by category.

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

struct AnnotationBundleCategory {
    QString title;
    bool linked = false;
    std::vector<QString> labels;
};

// The pointer parameter only selects the overload by type; it is unnamed and never read.
inline auto qovFields(const AnnotationBundleCategory*) {
    using namespace meta;
    using C = AnnotationBundleCategory;
    // "linked" is required, so it is always written.
    return fields(field("title", &C::title).required(), field("linked", &C::linked).required(),
                  field("labels", &C::labels));
}
QOV_RECORD_EQUALITY(AnnotationBundleCategory)

struct AnnotationBundle {
    std::int32_t institution = 0;
    QString exam_type;
    std::vector<AnnotationBundleCategory> categories;
};

inline auto qovFields(const AnnotationBundle*) {
    using namespace meta;
    using B = AnnotationBundle;
    // Categories are not marked required, so an empty list is left out when writing.
    return fields(field("institution", &B::institution).required(),
                  field("exam_type", &B::exam_type).required(),
                  field("categories", &B::categories));
}
QOV_RECORD_EQUALITY(AnnotationBundle)

using AnnotationBundlesPtr = std::shared_ptr<const std::vector<AnnotationBundle>>;

} // namespace qov::cloud

namespace qov {
// A newly loaded list with equal contents counts as equal although its pointer differs.
template <>
struct PropertyEqual<cloud::AnnotationBundlesPtr>
    : cloud::ContentEqual<cloud::AnnotationBundlesPtr> {};
} // namespace qov

// Includers use the functions compiled in the record's source rather than instantiating their own.
QOV_CLOUD_EXTERN_JSON(qov::cloud::AnnotationBundleCategory)
QOV_CLOUD_EXTERN_JSON(qov::cloud::AnnotationBundle)

Q_DECLARE_METATYPE(qov::cloud::AnnotationBundlesPtr)
