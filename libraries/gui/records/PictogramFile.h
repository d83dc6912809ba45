#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace qov {

/// A pictogram's name and the file that holds its picture.
struct PictogramFile {
    PictogramFile() = default;
    PictogramFile(QString name_, QString fileName_)
        : name(std::move(name_)), fileName(std::move(fileName_)) {}

    QString name;
    QString fileName;
};

using PictogramFiles = std::vector<PictogramFile>;

/// One entry (name, "<name>.svg") per distinct name, in the order of first occurrence.
PictogramFiles pictogramFiles(const std::vector<QString>& names);

} // namespace qov
