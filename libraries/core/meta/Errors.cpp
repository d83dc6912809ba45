/*
 * Puts together the fixed texts of lookup errors; some functions return the exception so that the
 * caller decides when to throw it, the others throw it themselves.
 */
#include "core/meta/Errors.h"

namespace qov::meta {

std::runtime_error nodeError(std::string_view key, std::string_view inner) {
    std::string text = "Node '";
    text.append(key).append("': ").append(inner);
    return std::runtime_error(text);
}

void throwMissingNode(std::string_view key) {
    std::string text = "Missing node '";
    text.append(key).append("'");
    throw std::runtime_error(text);
}

std::runtime_error missingJsonValueError(std::string_view key) {
    std::string text = "Missing JSON value '";
    text.append(key).append("'");
    return std::runtime_error(text);
}

void throwMissingJsonValue(std::string_view key) {
    // Shares its text with the returning form.
    throw missingJsonValueError(key);
}

} // namespace qov::meta
