/*
 * Renders one frame of a stored capture and describes the resulting picture. render and regions go
 * through the same steps: fit the bounds, scale the viewports, centre, then make room for the
 * header. A change to the placement in one must be made in the other, and in pictureOffset, or the
 * regions no longer lie over the picture. bImage and bMetricsJson form a second pair, which uses
 * just the first B context and that context's own viewport. Pictures, metrics and axes come from
 * the context's callables, fed with the shared replay, while imagesFor picks the image set by
 * context type.
 */
#include "gui/process/offline/CaptureImage.h"

#include "core/metaqt/NumberText.h"
#include "core/units/Conversion.h"
#include "gui/process/offline/Framing.h"
#include "gui/process/offline/GateSize.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace qov::process {

namespace {

// Pairs a unit with the number a region stores for it.
struct UnitCode {
    UnitType unit;
    std::int32_t code;
};

// physicalUnits tries these in order and takes the first unit the axis converts to; the region's
// delta is then expressed in that unit.
constexpr std::array<UnitCode, 9> unitCodes = {{{UnitType::cm, 3},
                                                {UnitType::s, 4},
                                                {UnitType::cmPerS, 7},
                                                {UnitType::cm2, 8},
                                                {UnitType::cm3, 10},
                                                {UnitType::degrees, 12},
                                                {UnitType::percent, 1},
                                                {UnitType::dB, 2},
                                                {UnitType::Hz, 5}}};

/// Image type bits by data type, in data type order.
constexpr std::array<std::uint32_t, 8> typeBits = {0x1, 0x1, 0, 0x10, 0x2, 0x8, 0, 0x1};

QRect viewportRect(const exam::Viewport& v) {
    return {v.x, v.y, v.width, v.height};
}

// Runs before fitSize, which divides by both the width and the height of the bounds.
void checkBounds(const QRect& bounds) {
    if (bounds.width() <= 0 || bounds.height() <= 0) {
        throw std::runtime_error("Capture bounds are empty");
    }
}

/// The ultrasound region's spatial format and data type: a B/colour picture is 2D tissue; a
/// strip is M-mode tissue, or spectral PW Doppler when its stream is a PW spectrum.
std::pair<std::int32_t, std::int32_t> regionKind(const StoredReplay& replay,
                                                 const CaptureContext& context) {
    if (context.type == 0) {
        return {1, 1};
    }
    // The first image whose info map holds a spectral entry decides. The pair is format, then data
    // type, and regions relies on format 3 to know that the vertical axis is a velocity.
    if (const ImageSetPtr images = imagesFor(replay, context)) {
        for (const LoadedImage& image : *images) {
            if (const ImageInfo* entry =
                    image.infoMap() ? spectralEntry(*image.infoMap()) : nullptr) {
                return entry->type == DataType::pwSpectrum ? std::make_pair(3, 3)
                                                           : std::make_pair(2, 1);
            }
        }
    }
    return {2, 1};
}

bool hasImages(const StoredReplay& replay, const CaptureContext& context) {
    // An empty set counts as no images, just like a null one.
    const ImageSetPtr images = imagesFor(replay, context);
    return images && !images->empty();
}

/// Where `render` puts the picture of `size`: letterboxed, then under the header at the
/// bottom of the whole height (the header's own band, height ÷ 8, can be a row shorter).
QPoint pictureOffset(const QSize& size, int width, int height, int mode, bool withHeader) {
    // For 800 × 800 with a header the content height is 700, and a square capture fits as 700 ×
    // 700. Mode 1 gives (50, 0) from centring plus (0, 100) for the framed 800 × 700; another mode
    // gives (0, 0) plus (50, 100). Both end at (50, 100).
    const int contentHeight = imageHeight(withHeader, height);
    QPoint offset = centringOffset(size, width, contentHeight, mode);
    if (withHeader) {
        const bool letterboxed =
            mode == 1 && (size.width() < width || size.height() < contentHeight);
        // padBottom receives the letterboxed image in mode 1 and the bare picture otherwise. Using
        // the bare size in both cases would count the side margin twice.
        const QSize framed = letterboxed ? QSize(width, contentHeight) : size;
        offset += QPoint((width - framed.width()) / 2, height - framed.height());
    }
    return offset;
}

/// The first B/colour context with images in this frame.
const CaptureContext& bContext(const CaptureImage& image) {
    // The first match wins, and both bImage and bMetricsJson choose through here, so they speak of
    // the same context.
    for (const CaptureContext& context : *image.contexts) {
        if (context.type == 0 && hasImages(image.replay, context)) {
            return context;
        }
    }
    throw std::runtime_error("Frame contains no B image");
}

/// A spectral region's reference: the baseline's row from the region's top, at time 0. The
/// velocity axis reads offset + row × scale, so zero lies at −offset ÷ scale.
void setBaseline(ImageRegion& region, const measure::Axis& velocity) {
    // With offset 50 and scale −0.5 the zero line falls on row 100.
    const double row = std::round(-velocity.offset / velocity.scale);
    // A zero scale gives an infinite or NaN row, and casting a value outside the int32 range is
    // undefined, so such a region keeps its reference fields as they were.
    if (!std::isfinite(row) || std::abs(row) > std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    region.referenceX0 = 0;
    region.referenceY0 = static_cast<std::int32_t>(row);
    region.referenceValueX = 0.0;
    region.referenceValueY = 0.0;
}

} // namespace

// Returns the unit code and the axis scale converted to that code's unit. A scale of 0.1 in mm
// becomes code 3 with 0.01, since cm is the first entry mm converts to. A unit that matches no
// entry throws, which also ends the regions call that asked.
std::pair<std::int32_t, double> physicalUnits(const measure::Axis& axis) {
    for (const UnitCode& entry : unitCodes) {
        if (units::isConvertible(axis.unit, entry.unit)) {
            return {entry.code, axis.scale * units::conversionFactor(axis.unit, entry.unit)};
        }
    }
    throw std::runtime_error("Cannot convert from " + units::unitText(axis.unit) +
                             " to any known physical units");
}

// Null tells render, regions and imageTypeBits to pass over the context, so a type without stored
// images does not stop the rest of the frame.
ImageSetPtr imagesFor(const StoredReplay& replay, const CaptureContext& context) noexcept {
    switch (context.type) {
    case 0:
        return replay.images;
    case 1:
        return replay.sweep;
    default:
        return nullptr;
    }
}

ImageSetPtr imagesFor(const StoredReplay& replay, int type) {
    switch (type) {
    case 0:
        return replay.images;
    case 1:
        return replay.sweep;
    case 2:
        throw std::runtime_error("Replay images not captured for vibro context");
    default:
        throw std::runtime_error("Unknown context type: " + std::to_string(type));
    }
}

CaptureImage::CaptureImage(CaptureContexts contexts_, const QRect& bounds_,
                           const exam::Device& device_, const QUuid& examId_,
                           const QUuid& captureId_, std::uint64_t timeOffset_, StoredReplay replay_,
                           ContextOverlay contextOverlay_, CaptureOverlay captureOverlay_,
                           HeaderPainter header_, bool still_)
    : contexts(std::move(contexts_)), bounds(bounds_), device(device_), examId(examId_),
      captureId(captureId_), timeOffset(timeOffset_), replay(std::move(replay_)),
      contextOverlay(std::move(contextOverlay_)), captureOverlay(std::move(captureOverlay_)),
      header(std::move(header_)), still(still_) {}

// Works from the inside out: contexts are drawn into an image of just the fitted size, which is
// then letterboxed to the content height and finally set under the header. With no header and both
// dimensions below 1, the result is the bounds rounded down to even, 801 × 601 giving 800 × 600,
// with no padding.
QImage CaptureImage::render(int width, int height, int mode, const OverlayChoices& choices,
                            bool withHeader, const QColor& background) const {
    checkBounds(bounds);
    const int contentHeight = imageHeight(withHeader, height);
    const QSize size = fitSize(bounds, width, contentHeight);
    QImage image(size, QImage::Format_RGB32);
    // The background shows just where no picture covers the fitted area; letterbox bars are black
    // and the header band has padBottom's colour.
    image.fill(background);
    {
        // The enclosing block ends this painter before the image is moved into padCentred; an
        // image must not be moved away while a painter is active on it.
        QPainter painter(&image);
        if (contexts) {
            for (std::size_t i = 0; i < contexts->size(); ++i) {
                const CaptureContext& context = (*contexts)[i];
                if (!imagesFor(replay, context)) {
                    continue;
                }
                const QRect r = scaleRect(viewportRect(context.viewport), size, bounds);
                // The callable is asked for the scaled size because drawImage below places the
                // picture at its own size, without stretching.
                QImage picture = context.image(r.size(), replay);
                if (contextOverlay) {
                    // Painted into the picture before it is drawn, so a later context can cover
                    // it. The index stays the position in contexts even when earlier ones were
                    // skipped.
                    contextOverlay(picture, i, replay, choices);
                }
                // Read-backs come as RGBA bytes; Qt blends its native order many times faster.
                if (picture.format() != QImage::Format_ARGB32_Premultiplied && !picture.isNull()) {
                    picture =
                        std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
                }
                painter.drawImage(r.topLeft(), picture);
            }
        }
        if (captureOverlay) {
            // Comes after the contexts and before the padding: it lies over all of them, and its
            // coordinates span the fitted size without bars or header.
            captureOverlay(painter, size, choices);
        }
    }
    image = padCentred(std::move(image), width, contentHeight, mode, Qt::black);
    if (withHeader) {
        image = padBottom(image, width, height);
        QPainter painter(&image);
        // Without a header painter the band keeps the plain fill from padBottom.
        if (header) {
            header(painter, QSize(width, headerHeight(height)));
        }
    }
    return image;
}

// Fits the context's own viewport rather than the capture bounds, leaves out overlays and header,
// and letterboxes with transparent instead of black.
QImage CaptureImage::bImage(int width, int height) const {
    checkBounds(bounds);
    const CaptureContext& context = bContext(*this);
    const QRect own(0, 0, context.viewport.width, context.viewport.height);
    checkBounds(own);
    const QSize size = fitSize(own, width, height);
    return padCentred(context.image(size, replay), width, height, 1, Qt::transparent);
}

// Describes the picture bImage returns for the same width and height, so size and offset must be
// derived as they are there. A 400 × 300 viewport at 800 × 800 fits as 800 × 600 and is centred by
// (0, 100), which turns an origin row of 10 into 110.
std::string CaptureImage::bMetricsJson(int width, int height) const {
    checkBounds(bounds);
    const CaptureContext& context = bContext(*this);
    const QRect own(0, 0, context.viewport.width, context.viewport.height);
    checkBounds(own);
    const QSize size = fitSize(own, width, height);
    const cloud::BMetrics metrics = context.metrics(size, replay);
    const QPoint offset = centringOffset(size, width, height, 1);
    QJsonObject json;
    json.insert("pixel size", sql::numberText(metrics.pixelSizeX, UnitType::mm));
    json.insert("origin x", metrics.originColumn + offset.x());
    json.insert("origin y", metrics.originRow + offset.y());
    return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
}

// Positions refer to the image render returns for the same width, height, mode and header choice.
std::vector<ImageRegion> CaptureImage::regions(int width, int height, int mode,
                                               bool withHeader) const {
    checkBounds(bounds);
    const int contentHeight = imageHeight(withHeader, height);
    const QSize size = fitSize(bounds, width, contentHeight);
    const QPoint offset = pictureOffset(size, width, height, mode, withHeader);
    std::vector<ImageRegion> out;
    if (!contexts) {
        return out;
    }
    for (const CaptureContext& context : *contexts) {
        if (!hasImages(replay, context)) {
            continue;
        }
        const QRect r = scaleRect(viewportRect(context.viewport), size, bounds);
        // Asked for at the scaled size, so the deltas belong to pixels of the output and not of
        // the capturing display.
        const measure::Axes axes = context.axes(r.size(), replay);
        ImageRegion region;
        region.x0 = r.left() + offset.x();
        region.y0 = r.top() + offset.y();
        // QRect's right and bottom are inclusive: left 100 and width 200 give 299, the region's
        // last column.
        region.x1 = r.right() + offset.x();
        region.y1 = r.bottom() + offset.y();
        std::tie(region.unitsX, region.deltaX) = physicalUnits(axes.x);
        std::tie(region.unitsY, region.deltaY) = physicalUnits(axes.y);
        std::tie(region.regionFormat, region.regionData) = regionKind(replay, context);
        if (region.regionFormat == 3) {
            setBaseline(region, axes.y);
        }
        out.push_back(region);
    }
    return out;
}

std::uint32_t CaptureImage::imageTypeBits() const {
    std::uint32_t bits = 0;
    if (!contexts) {
        return bits;
    }
    for (const CaptureContext& context : *contexts) {
        const ImageSetPtr images = imagesFor(replay, context);
        if (!images) {
            continue;
        }
        for (const LoadedImage& image : *images) {
            if (!image.infoMap()) {
                continue;
            }
            for (const auto& entry : *image.infoMap()) {
                const auto type = static_cast<std::size_t>(entry.second.type);
                // The data type is used as an index, so a value past the table's end adds no bit
                // instead of reading outside it.
                if (type < typeBits.size()) {
                    bits |= typeBits[type];
                }
            }
        }
    }
    return bits;
}

// Compares which frame this is, not how it looks: bounds, overlays and header are ignored, so two
// objects for the same frame range of one capture are equal even if they would render differently.
bool operator==(const CaptureImage& a, const CaptureImage& b) {
    return a.examId == b.examId && a.captureId == b.captureId &&
           a.replay.frame.start == b.replay.frame.start && a.replay.frame.end == b.replay.frame.end;
}

} // namespace qov::process
