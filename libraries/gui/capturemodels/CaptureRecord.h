#pragma once

// What the capture model freezes when a capture starts, and the exam's capture record and
// visible measurements built from it once the cine has delivered the images.

#include "core/display/Rect.h"
#include "core/exam/Capture.h"
#include "core/exam/Exam.h"
#include "gui/measure/geometry/ScreenMeasurement.h"

#include <QMetaType>
#include <QUuid>

#include <boost/optional/optional.hpp>

#include <memory>
#include <variant>
#include <vector>

namespace qov::model {

/// Where a capture is filed: the exam and the session current when the user took it (null
/// when no exam was).
struct CaptureTarget {
    QUuid examID;
    QUuid sessionID;

    bool operator==(const CaptureTarget& other) const {
        return examID == other.examID && sessionID == other.sessionID;
    }
    bool operator!=(const CaptureTarget& other) const { return !(*this == other); }
};

/// One imaging context as shown on screen.
struct DisplayContext {
    Flip flip = Flip::none;
    double zoom = 100.0;
    /// A view port for B/colour, a spectrum layout for the spectrum.
    std::variant<std::monostate, ViewPort, exam::SpectrumLayout> view;
    boost::optional<Rect> rect;
    std::vector<measure::ScreenMeasurement> visible;
    std::vector<std::shared_ptr<const exam::Measurement>> measurements;
    ImagesPtr images; ///< for the spectrum, the images of the strip, ordered by time
    boost::optional<cine::TimeRange> frame;
    double angleCorrection = 0.0; ///< degrees, spectrum only

    bool showsArea() const { return rect && rect->width != 0 && rect->height != 0; }
};

/// The snapshot taken when a capture starts, shared read-only until the images arrive.
struct CaptureData {
    double pixelsPerMM = 0.0;
    int screenWidth = 0;
    int screenHeight = 0;
    bool controlsOnLeft = false;
    std::vector<TextBox> labels;
    std::vector<exam::CapturePictogram> pictograms;
    DisplayContext bColor;
    DisplayContext spectrum;
    std::vector<exam::Annotation> bColorPinned; ///< empty for a cine
    std::vector<exam::Annotation> spectrumPinned;
};
using CaptureDataPtr = std::shared_ptr<const CaptureData>;

/// The stored reference of an image: its stream and its time.
exam::ImageRef imageRefOf(const Image& image);

/// The images of a context; for a laid-out spectrum only those inside its time window.
std::vector<exam::ImageRef> selectImages(const DisplayContext& context);

/// A cine capture gives `range`; an image capture gives none and records measurements.
exam::Context buildLayout(const DisplayContext& context, ContextType type,
                          const exam::CineRef& cine, const boost::optional<exam::ImageRange>& range,
                          const std::vector<exam::Annotation>& pinned, bool details);

exam::Capture buildCapture(const CaptureData& data, const exam::CineRef& cine,
                           const boost::optional<exam::ImageRange>& range);

measure::VisibleMap buildVisibleMap(const CaptureData& data);

} // namespace qov::model

Q_DECLARE_METATYPE(qov::model::CaptureTarget)
