#pragma once

// Scalars of data files: reading a constant or an equation into a field, and writing a
// field's value (or the equation it holds) back.

#include "core/enums/Names.h"
#include "core/equation/ValueVariants.h"
#include "core/meta/FetchNode.h"
#include "core/meta/Numbers.h"
#include "core/meta/Traits.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {

namespace detail {

/// The node's scalar text ("" for maps, sequences and null); an invalid node throws the YAML
/// library's invalid-node error.
const std::string& scalarText(const YAML::Node& node);

/// Attaches the equation to the walker; without one it fails with "Equation '<text>' cannot
/// be added to a null list of equations.".
void attachEquation(const std::string& text, const Units& units, FetchNode* walker);

// Constants of each type: without a unit by the YAML library's conversion, with a unit by
// the unit parsers.
void readConstant(double& field, const YAML::Node& node, const std::string& text,
                  const Units& units);
void readConstant(bool& field, const YAML::Node& node, const std::string& text, const Units& units);
template <class I>
void readInteger(I& field, const YAML::Node& node, const std::string& text, const Units& units);

template <class T>
void readConstant(T& field, const YAML::Node& node, const std::string& text, const Units& units) {
    if constexpr (std::is_integral_v<T>) {
        readInteger(field, node, text, units);
    } else {
        static_assert(isNamedEnum<T>, "no scalar reader for this type");
        field = enums::fromString<T>(text);
    }
}

void assignText(YAML::Node& node, const std::string& text);

inline std::string constantText(bool value, const Units&) {
    return value ? "true" : "false";
}
/// "%.17g"; infinities and NaN without a unit take the YAML forms so that they read back.
std::string constantText(double value, const Units& units);
template <class T>
std::string constantText(const T& value, const Units& units) {
    if constexpr (std::is_integral_v<T>) {
        return formatWithUnits(value, units);
    } else {
        static_assert(isNamedEnum<T>, "no scalar writer for this type");
        return enums::toString(value);
    }
}

} // namespace detail

/// Reads a scalar into a number, flag or enum field. An equation is attached to the walker
/// and leaves the field as it was; the result tells whether a constant was stored.
template <class T>
bool readScalarOrEquation(T& field, const YAML::Node& node, const Units& units, FetchNode* walker) {
    const std::string& text = detail::scalarText(node);
    if (isEquation(text)) {
        detail::attachEquation(text, units, walker);
        return false;
    }
    detail::readConstant(field, node, text, units);
    return true;
}

/// Text fields take the scalar unchanged; braces make an equation only when a walker is given.
bool readScalarOrEquation(std::string& field, const YAML::Node& node, const Units& units,
                          FetchNode* walker);

template <class T>
bool readValueOrEquation(T& field, const YAML::Node& node, const Units& units, FetchNode* walker) {
    return readScalarOrEquation(field, node, units, walker);
}

inline bool decodeUIntOrEquation(unsigned int& field, const YAML::Node& node, const Units& units,
                                 FetchNode* walker) {
    return readScalarOrEquation(field, node, units, walker);
}

/// A quantity field: a number with an optional unit, never an equation.
void readQuantity(Quantity& field, const YAML::Node& node);

/// Writes the walker's equation text when it holds one, else the value's text.
template <class T>
bool encodeScalar(YAML::Node& node, const T& value, const Units& units, const FetchNode* walker) {
    if (walker && walker->hasEquation()) {
        detail::assignText(node, *walker->equationText());
    } else if constexpr (std::is_same_v<T, std::string>) {
        detail::assignText(node, value);
    } else {
        detail::assignText(node, detail::constantText(value, units));
    }
    return true;
}

void encodeString(YAML::Node& node, const std::string& text);
void encodeNumber(YAML::Node& node, const Quantity& quantity);
/// One key per entry, in the map's order, each value as its text.
void encodeMap(YAML::Node& node, const std::map<std::string, equation::Value>& values);
/// The child for `key`, created when missing.
YAML::Node encodeChild(YAML::Node& node, const std::string& key);

} // namespace qov::meta
