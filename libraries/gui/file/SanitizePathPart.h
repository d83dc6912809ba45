#pragma once

#include <QString>

namespace qov::file {

/// The text with every UTF-16 unit other than an ASCII letter or digit, "-", "_", ".", a
/// blank, "{" or "}" replaced by "_", so that it is one safe part of a folder path.
QString sanitizePathPart(const QString& text);

} // namespace qov::file
