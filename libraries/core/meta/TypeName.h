/*
 * Maps an arithmetic type to its message name at compile time, by kind first and then by size in
 * bytes; floating types other than double are rejected.
 */
#pragma once

#include <type_traits>

namespace qov::meta {

/// The name of a numeric type in conversion messages ("uint8", "double", "boolean" ...).
template <class T>
constexpr const char* typeName() noexcept {
    static_assert(std::is_arithmetic_v<T>, "typeName is defined for numbers and bool");
    if constexpr (std::is_same_v<T, bool>) {
        // char comes before the signedness test because that differs between platforms; signed
        // char is "int8".
        return "boolean";
    } else if constexpr (std::is_same_v<T, char>) {
        return "char";
    } else if constexpr (std::is_floating_point_v<T>) {
        static_assert(std::is_same_v<T, double>, "only double is a floating field type");
        return "double";
    } else if constexpr (std::is_signed_v<T>) {
        // Indexed by size less one: a 4-byte int takes names[3], "int32". The empty entries are
        // sizes without a name.
        constexpr const char* names[] = {"int8", "int16", "", "int32", "", "", "", "int64"};
        return names[sizeof(T) - 1];
    } else {
        constexpr const char* names[] = {"uint8", "uint16", "", "uint32", "", "", "", "uint64"};
        return names[sizeof(T) - 1];
    }
}

} // namespace qov::meta
