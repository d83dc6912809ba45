// Equality of a plain record from its fields, compared in record order.
#pragma once

#include <tuple>

// The listed fields must be written through r, as in r.progress, because they land inside the
// lambda. std::tie holds references, so no field is copied. The operators are not inline: expand
// this in one source file per type.
#define QOV_TIE_EQUALITY(Type, ...)                                                                \
    bool operator==(const Type& a, const Type& b) {                                                \
        const auto fields = [](const Type& r) { return std::tie(__VA_ARGS__); };                   \
        return fields(a) == fields(b);                                                             \
    }                                                                                              \
    bool operator!=(const Type& a, const Type& b) {                                                \
        return !(a == b);                                                                          \
    }
