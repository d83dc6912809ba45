#pragma once

// One entry of the needle catalogue (":/needles/description.yml"): the needle type, its
// picture beside the catalogue, its display name and, optionally, its geometry.

#include "core/enums/types/NeedleEnums.h"
#include "core/image/NeedleGeometry.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {
template <class T>
class Walker;
} // namespace qov::meta

namespace qov::workflow {

struct Needle {
    /// No valid type until the entry names one.
    NeedleType needle = static_cast<NeedleType>(-1);
    QString icon; ///< file name relative to ":/needles"
    QString text;
    boost::optional<NeedleGeometry> geometry;
};

inline auto qovFields(const Needle*) {
    using namespace meta;
    using R = Needle;
    return fields(field("needle", &R::needle).required(), field("icon", &R::icon).required(),
                  field("text", &R::text).required(), field("geometry", &R::geometry));
}

QOV_RECORD_EQUALITY(Needle)

/// The catalogue document, a sequence of entries, in file order. Without a walker an equation
/// in any field other than the texts is an error.
std::vector<Needle> parseNeedles(const YAML::Node& node,
                                 meta::Walker<std::vector<Needle>>* walker = nullptr);

} // namespace qov::workflow
