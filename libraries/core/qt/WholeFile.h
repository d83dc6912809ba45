#pragma once

// Files replaced through QSaveFile that take their name only once every byte reached them.

#include <QString>
#include <QtGlobal>

#include <boost/optional.hpp>

class QSaveFile;

namespace qov {

/// Why a write failed, none when it succeeded.
using WriteError = boost::optional<QString>;

/// Commits `file` only when every byte written reached it. Qt 5.15's commit() ignores a
/// failed final flush and can rename an empty file over the target on a full disk. On
/// failure the temporary file is removed and the target stays as it was.
WriteError commitWhole(QSaveFile& file);

/// Replaces the file at `path` with `size` bytes from `data`, as commitWhole does.
WriteError saveWhole(const QString& path, const char* data, qint64 size);

} // namespace qov
