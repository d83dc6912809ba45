#pragma once

// A body pictogram placed on a capture, with the user's markers and the probe icon.
// The position is the pictogram's centre in viewport pixels; markers and the probe are
// relative to the pictogram (0 to 1).

#include "core/exam/Equality.h"

#include <boost/optional/optional.hpp>

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace qov::exam {

struct PictogramMarker {
    QPointF position;
    QSizeF size;

    auto tied() const { return std::tie(position, size); }
};
QOV_TIED_EQUALITY(PictogramMarker)

struct PictogramProbe {
    QPointF position;
    QSizeF size;
    double rotation = 0.0; ///< degrees

    auto tied() const { return std::tie(position, size, rotation); }
};
QOV_TIED_EQUALITY(PictogramProbe)

struct CapturePictogram {
    QString name;
    int flip = 0;
    QPointF position;
    QSizeF size;
    std::vector<PictogramMarker> markers; ///< none, or the first and the second marker
    boost::optional<PictogramProbe> probe;

    auto tied() const { return std::tie(name, flip, position, size, markers, probe); }
};
QOV_TIED_EQUALITY(CapturePictogram)

} // namespace qov::exam
