/*
 * Builds the file list for a set of pictogram names, scanning the entries made so far for each
 * name, which suits short lists.
 */
#include "gui/records/PictogramFile.h"

#include <algorithm>

namespace qov {

PictogramFiles pictogramFiles(const std::vector<QString>& names) {
    PictogramFiles files;
    for (const QString& name : names) {
        if (std::none_of(files.begin(), files.end(),
                         [&](const PictogramFile& file) { return file.name == name; })) {
            files.emplace_back(name, name + QStringLiteral(".svg"));
        }
    }
    return files;
}

} // namespace qov
