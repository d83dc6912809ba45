#pragma once

// The frames, colour maps and pictograms the exam store loaded back for one capture.

#include "core/image/LoadedImage.h"
#include "core/patient/NamedOptionalText.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace qov::patient {

struct LoadedImages {
    /// Probe model, probe serial and optional adapter of the capture.
    NamedOptionalText probe;
    /// In ascending time; frames of equal time keep no particular order.
    std::vector<LoadedImage> images;
    /// Colour map bytes by map id.
    std::map<QString, QByteArray> maps;
    /// Pictogram bytes by pictogram id.
    std::map<QString, QByteArray> pictograms;

    LoadedImages() = default;
    LoadedImages(NamedOptionalText probe, std::vector<LoadedImage> images,
                 std::map<QString, QByteArray> maps, std::map<QString, QByteArray> pictograms)
        : probe(std::move(probe)), images(std::move(images)), maps(std::move(maps)),
          pictograms(std::move(pictograms)) {
        std::sort(this->images.begin(), this->images.end(),
                  [](const LoadedImage& a, const LoadedImage& b) { return a.time() < b.time(); });
    }
};

using LoadedImagesPtr = std::shared_ptr<const LoadedImages>;

} // namespace qov::patient
