#pragma once

// The rule an AE title must meet to travel in an association; saving a server uses the
// same rule, so that what is saved can also connect.

#include <QString>

namespace qov::dicom {

/// Titles travel as at most this many characters.
inline constexpr int maxTitleLength = 16;

/// Printable ASCII without a backslash, not blank, at most `maxTitleLength` characters.
bool validTitle(const QString& title);

} // namespace qov::dicom
