#pragma once

// The frames, colour maps and pictograms the exam store loaded back for one capture.

#include "core/image/LoadedImage.h"

#include <QByteArray>
#include <QString>

#include <boost/optional/optional.hpp>

#include <map>
#include <memory>
#include <vector>

namespace qov::patient {

struct LoadedImages {
    QString probeModel;
    boost::optional<QString> adapter;
    std::vector<LoadedImage> images;
    std::map<QString, QByteArray> colourMaps;
    std::map<QString, QByteArray> pictograms;
};

using LoadedImagesPtr = std::shared_ptr<const LoadedImages>;

} // namespace qov::patient
