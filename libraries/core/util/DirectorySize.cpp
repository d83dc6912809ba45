/*
 * Adds up file sizes in one recursive walk; the Hidden filter also lets the walk enter hidden
 * folders, and folders themselves add nothing.
 */
#include "core/util/DirectorySize.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace qov {

qint64 directorySize(const QDir& directory) {
    qint64 total = 0;
    QDirIterator it(directory.absolutePath(), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace qov
