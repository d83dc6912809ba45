/*
 * Turns the snapshot of a capture into the exam's capture record and into the map of measurements
 * that were on screen. buildCapture adds the B/colour context and, if its area is shown, the
 * spectrum context; both go through buildLayout, which gets its image references from
 * selectImages. buildVisibleMap applies the same area test, so a context that lists measurement
 * ids also has an entry in the map.
 */
#include "gui/capturemodels/CaptureRecord.h"

#include "core/image/Image.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov::model {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

/// Nearest integer, halves away from zero, saturating at the int64 range.
std::int64_t roundSaturating(double value) {
    // NaN would pass both range checks below, and converting it to an integer is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    // Adding a half with the value's own sign before truncating rounds halves outwards: 2.5
    // becomes 3.0 and gives 3, -2.5 gives -3, and 2.4 becomes 2.9 and gives 2.
    const double rounded = std::trunc(value + std::copysign(0.5, value));
    if (rounded <= -9223372036854775808.0) {
        return Limits::min();
    }
    // The limit is 2^63, which a double holds exactly, while the largest int64 does not fit one.
    // The comparison therefore includes equality, as 2^63 itself is already out of range for the
    // cast.
    if (rounded >= 9223372036854775808.0) {
        return Limits::max();
    }
    return static_cast<std::int64_t>(rounded);
}

// The room left is checked before adding, because signed overflow is undefined. The subtraction in
// each test cannot overflow, given the sign of b tested first.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > Limits::max() - b) {
        return Limits::max();
    }
    if (b < 0 && a < Limits::min() - b) {
        return Limits::min();
    }
    return a + b;
}

std::int64_t timeOf(const Image& image) {
    return static_cast<std::int64_t>(image.time());
}

} // namespace

exam::ImageRef imageRefOf(const Image& image) {
    return {static_cast<std::int64_t>(image.hardwareId()), timeOf(image)};
}

std::vector<exam::ImageRef> selectImages(const DisplayContext& context) {
    std::vector<exam::ImageRef> chosen;
    if (!context.images || context.images->empty()) {
        return chosen;
    }
    const std::vector<Image>& images = *context.images;
    auto first = images.begin();
    auto last = images.end();
    const auto* layout = std::get_if<exam::SpectrumLayout>(&context.view);
    // Without a rectangle or a spectrum layout there is no time window, and all images are taken.
    if (context.rect && layout != nullptr) {
        const TimeFrame& frame = layout->timeFrame;
        // The window starts relative to the first image, and the factor 1e6 brings the layout's
        // times to the scale of the image times. With a first image at 1000000, startTime 0.5,
        // timePerLine 0.002 and width 500, lower is 1500000 and upper is 2500000.
        const std::int64_t lower =
            addSaturating(timeOf(images.front()), roundSaturating(frame.startTime * 1e6));
        const std::int64_t upper =
            addSaturating(lower, roundSaturating(frame.timePerLine * context.rect->width * 1e6));
        // Both searches rely on the images being ordered by time. Images exactly at lower or upper
        // are included.
        first =
            std::lower_bound(images.begin(), images.end(), lower,
                             [](const Image& image, std::int64_t t) { return timeOf(image) < t; });
        // Searching from first keeps last from falling before it, so a window that ends before it
        // starts gives an empty selection and the distance below is never negative.
        last = std::upper_bound(first, images.end(), upper, [](std::int64_t t, const Image& image) {
            return t < timeOf(image);
        });
    }
    chosen.reserve(static_cast<std::size_t>(last - first));
    std::transform(first, last, std::back_inserter(chosen), imageRefOf);
    return chosen;
}

exam::Context buildLayout(const DisplayContext& context, ContextType type,
                          const exam::CineRef& cine, const boost::optional<exam::ImageRange>& range,
                          const std::vector<exam::Annotation>& pinned, bool details) {
    exam::Context entry;
    entry.context = type;
    if (context.rect) {
        entry.viewport = {context.rect->x, context.rect->y,
                          static_cast<std::int32_t>(context.rect->width),
                          static_cast<std::int32_t>(context.rect->height)};
    }
    entry.cine = cine;
    entry.range = range;
    entry.frame = context.frame;
    entry.images = selectImages(context);
    if (details) {
        for (const measure::ScreenMeasurement& shown : context.visible) {
            // Only measurements with an input have an id to list; recordCaptureMeasurements looks
            // them up under the same condition.
            if (shown.input) {
                entry.measurementIds.push_back(shown.input->id);
            }
        }
        for (const auto& measurement : context.measurements) {
            if (measurement) {
                entry.measurements.push_back(*measurement);
            }
        }
    }
    entry.annotations = pinned;
    // One of view and spectrum is filled, depending on the type. If the variant holds something
    // else, a default port or layout is stored, so the field for the type is set in either case.
    if (type == ContextType::bColor) {
        const auto* viewPort = std::get_if<ViewPort>(&context.view);
        entry.view =
            exam::ViewSettings{context.flip, viewPort ? *viewPort : ViewPort{}, context.zoom};
    } else {
        const auto* layout = std::get_if<exam::SpectrumLayout>(&context.view);
        entry.spectrum = layout ? *layout : exam::SpectrumLayout{};
        entry.angle = context.angleCorrection;
    }
    return entry;
}

exam::Capture buildCapture(const CaptureData& data, const exam::CineRef& cine,
                           const boost::optional<exam::ImageRange>& range) {
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    capture.time = QDateTime::currentDateTime();
    capture.device = {data.pixelsPerMM, static_cast<std::uint32_t>(data.screenWidth),
                      static_cast<std::uint32_t>(data.screenHeight)};
    capture.controlsOnLeft = data.controlsOnLeft;
    // This is decided from the caller's range, not from spectrumRange below, which may be filled
    // for an image capture too and would otherwise suppress its measurements.
    const bool details = !range;
    capture.contexts.push_back(
        buildLayout(data.bColor, ContextType::bColor, cine, range, data.bColorPinned, details));
    if (data.spectrum.showsArea()) {
        boost::optional<exam::ImageRange> spectrumRange = range;
        const ImagesPtr& strip = data.spectrum.images;
        // An image capture still gives its spectrum a range, from the first to the last image of
        // the whole strip and without a trim, even where selectImages picks fewer.
        if (!spectrumRange && strip && !strip->empty()) {
            spectrumRange = exam::ImageRange{imageRefOf(strip->front()), imageRefOf(strip->back()),
                                             boost::none};
        }
        capture.contexts.push_back(buildLayout(data.spectrum, ContextType::spectrum, cine,
                                               spectrumRange, data.spectrumPinned, details));
    }
    capture.labels = data.labels;
    capture.pictograms = data.pictograms;
    return capture;
}

measure::VisibleMap buildVisibleMap(const CaptureData& data) {
    measure::VisibleMap map;
    // The B/colour entry is present even when nothing was measured, whereas the spectrum's depends
    // on its area.
    map[ContextType::bColor] = data.bColor.visible;
    if (data.spectrum.showsArea()) {
        map[ContextType::spectrum] = data.spectrum.visible;
    }
    return map;
}

} // namespace qov::model
