#pragma once

// The members of a registry's enum-independent part, compiled once per kind of text: by
// Registry.cpp for std::string and by the Qt twin area for QString.

#include "core/enums/Registry.h"

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qov::enums::detail {

template <class Texts>
RegistryCore<Texts>::RegistryCore(const char* typeName_, const Entry* table, std::size_t count,
                                  const Entry* aliases, std::size_t aliasCount)
    : index(table, count), typeName(typeName_) {
    // Views are taken only once every string is in place: nothing moves afterwards.
    valueToName.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        valueToName.push_back(Texts::decode(table[i].name));
    }
    aliasNames.reserve(aliasCount);
    for (std::size_t i = 0; i < aliasCount; ++i) {
        aliasNames.push_back(Texts::decode(aliases[i].name));
    }
    Texts::reserve(nameToValue, count + aliasCount);
    for (std::size_t i = 0; i < count; ++i) {
        if (index.names(table, i)) {
            nameToValue[View(valueToName[i])] = table[i].value;
        }
    }
    for (std::size_t i = 0; i < aliasCount; ++i) {
        nameToValue[View(aliasNames[i])] = aliases[i].value;
    }
}

template <class Texts>
void RegistryCore<Texts>::throwUnknownValue(std::int32_t value) const {
    throw std::runtime_error("Unrecognized " + std::string(typeName) + ": " +
                             std::to_string(value));
}

template <class Texts>
void RegistryCore<Texts>::throwUnknownName(View text) const {
    std::ostringstream out;
    out << "Unrecognized " << typeName << ": '";
    Texts::write(out, text);
    out << "'; valid values are: ";
    writeNames(out);
    throw std::runtime_error(out.str());
}

template <class Texts>
void RegistryCore<Texts>::writeNames(std::ostream& out) const {
    out << '\'';
    bool first = true;
    for (auto it = nameToValue.cbegin(); it != nameToValue.cend(); ++it) {
        if (!first) {
            out << "', '";
        }
        Texts::write(out, Texts::key(it));
        first = false;
    }
    out << '\'';
}

} // namespace qov::enums::detail
