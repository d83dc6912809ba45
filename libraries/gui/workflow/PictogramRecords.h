#pragma once

// Body pictograms of a workflow and pictograms composed of others.

#include "core/meta/Record.h"

#include <QString>

#include <vector>

namespace qov::workflow {

/// The image ":/pictograms/<filename>.svg"; the file name is also its identifier.
struct Pictogram {
    QString filename;
    bool allowUserMarker = false;
};

inline auto qovFields(const Pictogram*) {
    return meta::fields(meta::field("filename", &Pictogram::filename).required(),
                        meta::field("allowUserMarker", &Pictogram::allowUserMarker).required())
        .flow();
}

QOV_RECORD_EQUALITY(Pictogram)

/// A pictogram used by a combined one, with its rectangle in unit coordinates.
struct PictogramRef {
    QString id;
    double startX = 0;
    double startY = 0;
    double endX = 1;
    double endY = 1;
};

inline auto qovFields(const PictogramRef*) {
    return meta::fields(
        meta::field("id", &PictogramRef::id).required(),
        meta::field("startX", &PictogramRef::startX), meta::field("startY", &PictogramRef::startY),
        meta::field("endX", &PictogramRef::endX), meta::field("endY", &PictogramRef::endY));
}

QOV_RECORD_EQUALITY(PictogramRef)

struct CombinedPictogram {
    QString id;
    std::vector<PictogramRef> uses;
};

inline auto qovFields(const CombinedPictogram*) {
    return meta::fields(meta::field("id", &CombinedPictogram::id).required(),
                        meta::field("uses", &CombinedPictogram::uses));
}

QOV_RECORD_EQUALITY(CombinedPictogram)

} // namespace qov::workflow
