/*
 * Builds the unknown-key error and returns it for the caller to throw.
 */
#include "core/metaqt/JsonErrors.h"

#include <QString>

namespace qov::meta {

std::runtime_error unexpectedNodeError(const QString& key) {
    return std::runtime_error("Unexpected node '" + key.toStdString() + "'");
}

} // namespace qov::meta
