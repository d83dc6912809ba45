/*
 * Formats a driver error as text; the parentheses stay even around an empty message, as in
 * "Cancelled by user ()".
 */
#include "core/comm/Error.h"

#include "core/enums/Names.h"

namespace qov::driver {

std::string toString(const Error& error) {
    const auto name = enums::tryToString(error.code);
    std::string text = name ? *name : "Unknown error";
    text += " (";
    text += error.message;
    text += ')';
    return text;
}

} // namespace qov::driver
