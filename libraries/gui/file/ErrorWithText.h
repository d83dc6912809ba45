#pragma once

// Errors whose message ends in a text of the user interface (a path, a name).

#include <QString>

#include <stdexcept>

namespace qov::file {

/// A std::runtime_error whose message is `text` followed by `value` in UTF-8.
std::runtime_error errorWithText(const char* text, const QString& value);

} // namespace qov::file

namespace qov {
using file::errorWithText;
} // namespace qov
