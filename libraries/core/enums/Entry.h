#pragma once

#include <cstdint>

namespace qov::enums {

/// One row of an enum's name table: a value and its exact UTF-8 name.
struct Entry {
    std::int32_t value;
    const char* name;
};

using NameEntry = Entry;

} // namespace qov::enums
