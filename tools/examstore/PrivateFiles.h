#pragma once

// Folders and files of the exam store that only their owner reads (0700 and 0600),
// whatever the process's umask: they hold patients' records, frames and raw data.

#include "core/qt/WholeFile.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

namespace qov::examstore {

/// Creates `root` when missing (its parents as usual) and makes it owner-only, also when
/// an earlier store left it open to others. Throws std::runtime_error naming the folder.
void makePrivateRoot(const QDir& root);

/// Creates `dir` and every missing folder between `root` and it, and makes each of them
/// owner-only. `dir` lies below `root`, which makePrivateRoot prepared. Throws
/// std::runtime_error naming the folder.
void makePrivateFolder(const QDir& root, const QDir& dir);

/// Replaces the file at `path` as saveWhole does, owner-only before its first byte.
WriteError savePrivate(const QString& path, const char* data, qint64 size);

} // namespace qov::examstore
