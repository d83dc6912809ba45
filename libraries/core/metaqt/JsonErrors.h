#pragma once

#include <stdexcept>

class QString;

namespace qov::meta {

/// "Unexpected node '<key>'": a strict JSON reader met a key it does not know.
std::runtime_error unexpectedNodeError(const QString& key);

} // namespace qov::meta
