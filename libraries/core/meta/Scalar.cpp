/*
 * Turns scalar text of YAML nodes into field values and back, holding the parts of the scalar
 * codec that need the YAML library's full types. A constant with a unit goes to the unit parsers;
 * one without goes through convertScalar, which tries std::from_chars on plain decimal text and
 * leaves the rest to the library. Equations are not evaluated here but handed to the walker.
 * Writing runs the other way, from value to text to node.
 */
#include "core/meta/Scalar.h"

#include "core/units/Quantity.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>

namespace qov::meta {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the index of the first non-digit from `at` on, or the text's size; a result equal to
// `at` means that no digit was found.
std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

// std::from_chars accepts a leading minus but no plus, so "+5" has to be passed as "5".
std::string_view withoutPlus(std::string_view text) {
    return !text.empty() && text.front() == '+' ? text.substr(1) : text;
}

/// Decimal integers without leading zeros: the form on which std::from_chars and the YAML
/// library's stream conversion agree (the library reads "010" as octal and "0x10" as hex).
bool isPlainInteger(std::string_view text) {
    std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // Rejects empty text, a lone sign and leading zeros: "0" and "-0" pass, "010" does not.
    if (at == text.size() || (text[at] == '0' && at + 1 != text.size())) {
        return false;
    }
    return skipDigits(text, at) == text.size();
}

/// Decimal numbers with an optional fraction and exponent ("12", "-1.5", ".5", "2e-05").
bool isPlainDecimal(std::string_view text) {
    std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const std::size_t integer = skipDigits(text, at);
    std::size_t end = integer;
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    bool digits = integer > at;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fraction = skipDigits(text, end + 1);
        digits = digits || fraction > end + 1;
        end = fraction;
    }
    if (!digits) {
        return false;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        end = skipDigits(text, exponent);
        // An exponent needs digits: "2e-05" is read to its end, while "2e" and "2e-" are refused.
        if (end == exponent) {
            return false;
        }
    }
    return end == text.size();
}

/// The YAML library's conversion of a scalar to T, with a locale-independent fast path for
/// the plain decimal forms that both read alike.
template <class T>
bool convertScalar(const YAML::Node& node, const std::string& text, T& out) {
    bool plain = false;
    if constexpr (std::is_floating_point_v<T>) {
        plain = isPlainDecimal(text);
    } else {
        // A minus sign on an unsigned type is left to the library. The text is known not to be
        // empty when text[0] is read, because isPlainInteger comes first.
        plain = isPlainInteger(text) && !(std::is_unsigned_v<T> && text[0] == '-');
    }
    if (plain) {
        const std::string_view digits = withoutPlus(text);
        T value{};
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A value out of range for T, such as "99999999999" for a 32-bit int, fails here and falls
        // through to the library's conversion; `out` has not been touched by then.
        if (error == std::errc() && end == digits.data() + digits.size()) {
            out = value;
            return true;
        }
    }
    return YAML::convert<T>::decode(node, out);
}

[[noreturn]] void throwCannotParse(const std::string& text, const char* type) {
    throw std::runtime_error("Cannot parse '" + text + "' as equation or " + type);
}

} // namespace

namespace detail {

const std::string& scalarText(const YAML::Node& node) {
    return node.Scalar();
}

// Number, flag and enum fields cannot keep equation text themselves, so a missing walker is an
// error here, whereas a string field simply stores the text.
void attachEquation(const std::string& text, const Units& units, FetchNode* walker) {
    if (!walker) {
        throw std::runtime_error("Equation '" + text +
                                 "' cannot be added to a null list of equations.");
    }
    walker->setEquation(units, text);
}

void readConstant(double& field, const YAML::Node& node, const std::string& text,
                  const Units& units) {
    if (units) {
        field = parseDoubleInUnits(text, *units);
    } else if (!convertScalar(node, text, field)) {
        throwCannotParse(text, typeName<double>());
    }
}

void readConstant(bool& field, const YAML::Node& node, const std::string& text,
                  const Units& units) {
    if (units) {
        // With a unit the flag is read as an integer, and a nonzero result counts as true.
        field = parseIntegerInUnits(text, *units) != 0;
    } else if (!YAML::convert<bool>::decode(node, field)) {
        throwCannotParse(text, typeName<bool>());
    }
}

// Defined here but only declared in the header, so an integer type links only if it is
// instantiated below. A unit sends the text to the unit parsers, with 64-bit unsigned fields using
// a parser of their own because their upper half does not fit a signed 64-bit integer.
template <class I>
void readInteger(I& field, const YAML::Node& node, const std::string& text, const Units& units) {
    if (units) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) == sizeof(std::uint64_t)) {
            field = parseUnsignedInUnits(text, *units);
        } else {
            field = numericCast<I>(parseIntegerInUnits(text, *units));
        }
    } else if constexpr (sizeof(I) == 1) {
        // 8-bit fields read an int first so that "300" is an overflow, not a character.
        int wide = 0;
        if (!convertScalar(node, text, wide)) {
            throwCannotParse(text, typeName<I>());
        }
        field = numericCast<I>(wide);
    } else if (!convertScalar(node, text, field)) {
        throwCannotParse(text, typeName<I>());
    }
}

// One instantiation per integer type, not per size: long and long long are distinct types even
// where both have 64 bits. bool is absent because it has its own readConstant overload.
template void readInteger(char&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(signed char&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(unsigned char&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(short&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(unsigned short&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(int&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(unsigned int&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(long&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(unsigned long&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(long long&, const YAML::Node&, const std::string&, const Units&);
template void readInteger(unsigned long long&, const YAML::Node&, const std::string&, const Units&);

void assignText(YAML::Node& node, const std::string& text) {
    node = text;
}

// NaN is tested before the sign, since every ordered comparison with NaN is false and it would
// otherwise be written as ".inf". With a unit, non-finite values go to formatNumber too.
std::string constantText(double value, const Units& units) {
    if (units || std::isfinite(value)) {
        return formatNumber(value, units);
    }
    if (std::isnan(value)) {
        return ".nan";
    }
    return value < 0 ? "-.inf" : ".inf";
}

} // namespace detail

bool readScalarOrEquation(std::string& field, const YAML::Node& node, const Units& units,
                          FetchNode* walker) {
    const std::string& text = detail::scalarText(node);
    // The walker is tested first, so without one even text that looks like an equation is stored
    // as it stands. When an equation is attached, the field keeps its former value.
    if (walker && isEquation(text)) {
        walker->setEquation(units, text);
        return false;
    }
    field = text;
    return true;
}

// There is no equation check: the whole scalar goes to the quantity parser.
void readQuantity(Quantity& field, const YAML::Node& node) {
    field = parseQuantity(detail::scalarText(node));
}

void encodeString(YAML::Node& node, const std::string& text) {
    node = text;
}

void encodeNumber(YAML::Node& node, const Quantity& quantity) {
    node = formatNumber(quantity.value, quantity.unit);
}

void encodeMap(YAML::Node& node, const std::map<std::string, equation::Value>& values) {
    // Starting from a new map drops what the node held before, and makes an empty `values` come
    // out as an empty map rather than null.
    node = YAML::Node(YAML::NodeType::Map);
    for (const auto& [name, value] : values) {
        node[name] = valueToText(value);
    }
}

// The node must not be const here: the library's const lookup does not create a missing key.
YAML::Node encodeChild(YAML::Node& node, const std::string& key) {
    return node[key];
}

} // namespace qov::meta
