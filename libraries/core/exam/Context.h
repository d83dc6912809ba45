#pragma once

// One image context of a capture: where it sat on screen, which images it shows and how.

#include "core/cine/Frame.h"
#include "core/display/GateInfo.h"
#include "core/display/TimeFrame.h"
#include "core/display/ViewPort.h"
#include "core/enums/types/FlipEnums.h"
#include "core/enums/types/ImageEnums.h"
#include "core/exam/Equality.h"
#include "core/exam/Measurement.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace qov::exam {

/// The context's rectangle on the capturing screen.
struct Viewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    auto tied() const { return std::tie(x, y, width, height); }
};
QOV_TIED_EQUALITY(Viewport)

/// One frame of a cine: the scanner's stream (hardware id) and the time stamp (ns).
struct ImageRef {
    std::int64_t stream = 0;
    std::int64_t time = 0;

    auto tied() const { return std::tie(stream, time); }
};
QOV_TIED_EQUALITY(ImageRef)

struct CineRef {
    QUuid id;
    QDateTime dateTime;

    auto tied() const { return std::tie(id, dateTime); }
};
QOV_TIED_EQUALITY(CineRef)

/// The images a cine context replays, both ends included, and an optional trim.
struct ImageRange {
    ImageRef first;
    ImageRef last;
    boost::optional<cine::TimeRange> trim;

    auto tied() const { return std::tie(first, last, trim); }
};
QOV_TIED_EQUALITY(ImageRange)

struct ViewSettings {
    Flip flip = Flip::none;
    ViewPort viewPort; ///< micrometres: start depth, end depth, lateral centre
    double zoom = 0.0;

    auto tied() const { return std::tie(flip, viewPort, zoom); }
};
QOV_TIED_EQUALITY(ViewSettings)

struct SpectrumLayout {
    GateInfo gate;
    TimeFrame timeFrame; ///< ms at the left edge and ms per viewport pixel
    boost::optional<std::uint64_t> extra;

    auto tied() const { return std::tie(gate, timeFrame, extra); }
};
QOV_TIED_EQUALITY(SpectrumLayout)

struct Context {
    ContextType context = ContextType::bColor;
    Viewport viewport;
    CineRef cine;
    boost::optional<ImageRange> range;
    boost::optional<cine::TimeRange> frame;
    std::vector<ImageRef> images;
    std::vector<QUuid> measurementIds;
    std::vector<Measurement> measurements;
    std::vector<Annotation> annotations; ///< pinned labels
    boost::optional<ViewSettings> view;
    boost::optional<SpectrumLayout> spectrum;
    boost::optional<double> angle; ///< degrees

    auto tied() const {
        return std::tie(context, viewport, cine, range, frame, images, measurementIds, measurements,
                        annotations, view, spectrum, angle);
    }

    Flip flip() const { return view ? view->flip : Flip::none; }
    ViewPort viewPort() const { return view ? view->viewPort : ViewPort{}; }
};
QOV_TIED_EQUALITY(Context)

} // namespace qov::exam
