#pragma once

#include <QtGlobal>

class QDir;

namespace qov {

/// The total size in bytes of every file below the directory, however deep; a missing or
/// empty directory gives 0.
qint64 directorySize(const QDir& directory);

} // namespace qov
