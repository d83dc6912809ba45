/*
 * Plain records for a list of contexts, each with a qovFields overload that ties its members to
 * their text keys. A ContextInfo holds its TransformInfo entries by value.
 */
#pragma once

// A context list: each context and the transforms that run in it, with their prefixes.

#include "core/enums/types/ParameterEnums.h"
#include "core/meta/Record.h"

#include <string>
#include <vector>

namespace qov::parameter {

struct TransformInfo {
    // Starts from -1 rather than zero, so an unfilled record does not look like one holding the
    // enumerator of value 0.
    ContextTransform transform = static_cast<ContextTransform>(-1);
    std::vector<std::string> prefixes;
};

inline auto qovFields(const TransformInfo*) {
    using namespace meta;
    // The unnamed pointer parameter only selects the overload and is not read.
    return fields(field("transform", &TransformInfo::transform).required(),
                  field("prefixes", &TransformInfo::prefixes));
}

QOV_RECORD_EQUALITY(TransformInfo)

struct ContextInfo {
    Context type = static_cast<Context>(-1);
    std::vector<TransformInfo> transforms;
};

inline auto qovFields(const ContextInfo*) {
    using namespace meta;
    return fields(field("type", &ContextInfo::type).required(),
                  field("transforms", &ContextInfo::transforms));
}

QOV_RECORD_EQUALITY(ContextInfo)

} // namespace qov::parameter
