/*
 * Supplies one fixed base URL, built anew on each call.
 */
#include "gui/cloud/records/CloudUrl.h"

namespace qov::cloud {

QUrl defaultCloudUrl() {
    return QUrl(QStringLiteral("https://cloud.invalid/"));
}

} // namespace qov::cloud
