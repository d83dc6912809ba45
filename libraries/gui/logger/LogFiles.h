#pragma once

// Housekeeping of the folders below a log root.

#include <QStringList>
#include <QtGlobal>

class QDate;
class QDir;

namespace qov::log::files {

/// The most a log file keeps: 5 MiB.
inline constexpr qint64 sizeLimit = 5242880;

/// Deletes every "yyyy-MM/dd" day folder dated before the cut-off, then each "yyyy-MM"
/// folder left without subfolders. Nothing else below the root is touched.
void removeDaysBefore(const QDir& root, const QDate& cutoff);

/// Cuts every "*.log" file below the root that is larger than the limit back to its
/// last whole line within the limit. Files that cannot be opened stay as they are.
void capLogFiles(const QDir& root, qint64 limit = sizeLimit);

/// The absolute paths of all files below the root, in directory order.
QStringList filesBelow(const QDir& root);

} // namespace qov::log::files
