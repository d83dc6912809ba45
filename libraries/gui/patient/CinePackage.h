#pragma once

// A recorded cine package: the sections of its description plus the colour maps and
// pictograms stored beside the frames.

#include "core/driver/testdata/CineInfo.h"
#include "gui/demo/CaptureMetadata.h"

#include <vector>

namespace qov::patient {

/// The sections are those of CineInfo.
struct CinePackage {
    std::vector<CineSection> sections;
    std::vector<demo::MapMetadata> maps;
    std::vector<demo::PictogramMetadata> pictograms;
};

inline auto qovFields(const CinePackage*) {
    using namespace meta;
    using R = CinePackage;
    return fields(field("sections", &R::sections), field("maps", &R::maps),
                  field("pictograms", &R::pictograms));
}

} // namespace qov::patient
