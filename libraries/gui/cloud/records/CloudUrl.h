#pragma once

#include <QUrl>

namespace qov::cloud {

/// The default cloud endpoint, an https base ending in "/".
QUrl defaultCloudUrl();

} // namespace qov::cloud
