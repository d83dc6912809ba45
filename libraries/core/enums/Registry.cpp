#include "core/enums/Registry.h"

#include <ostream>
#include <sstream>
#include <stdexcept>

namespace qov::enums {

void writeView(std::ostream& out, std::string_view text) {
    if (text.size() <= detail::maxQuotedBytes) {
        out << text;
        return;
    }
    // Cut before a UTF-8 continuation byte, so that a valid text stays valid.
    std::size_t cut = detail::maxQuotedBytes;
    while (cut > detail::maxQuotedBytes - 3 &&
           (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    out << text.substr(0, cut) << "...";
}

namespace detail {

RegistryCore::RegistryCore(const char* typeName_, const Entry* table, std::size_t count,
                           const Entry* aliases, std::size_t aliasCount)
    : index(table, count), typeName(typeName_) {
    // Views are taken only once every string is in place: nothing moves afterwards.
    valueToName.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        valueToName.emplace_back(table[i].name);
    }
    aliasNames.reserve(aliasCount);
    for (std::size_t i = 0; i < aliasCount; ++i) {
        aliasNames.emplace_back(aliases[i].name);
    }
    nameToValue.max_load_factor(1.0f);
    nameToValue.reserve(count + aliasCount);
    for (std::size_t i = 0; i < count; ++i) {
        if (index.names(table, i)) {
            nameToValue[valueToName[i]] = table[i].value;
        }
    }
    for (std::size_t i = 0; i < aliasCount; ++i) {
        nameToValue[aliasNames[i]] = aliases[i].value;
    }
}

void RegistryCore::throwUnknownValue(std::int32_t value) const {
    throw std::runtime_error("Unrecognized " + std::string(typeName) + ": " +
                             std::to_string(value));
}

void RegistryCore::throwUnknownName(std::string_view text) const {
    std::ostringstream out;
    out << "Unrecognized " << typeName << ": '";
    writeView(out, text);
    out << "'; valid values are: ";
    writeNames(out);
    throw std::runtime_error(out.str());
}

void RegistryCore::writeNames(std::ostream& out) const {
    out << '\'';
    bool first = true;
    for (const auto& entry : nameToValue) {
        if (!first) {
            out << "', '";
        }
        writeView(out, entry.first);
        first = false;
    }
    out << '\'';
}

} // namespace detail

} // namespace qov::enums
