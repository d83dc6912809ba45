#pragma once

// One renderable frame of a stored capture: its contexts' pictures placed as on the
// capturing screen, overlaid, letterboxed to the requested size, optionally under a header.

#include "core/enums/Declare.h"
#include "core/exam/Device.h"
#include "gui/process/offline/CaptureContext.h"
#include "gui/process/offline/ImageRegion.h"

#include <QColor>
#include <QFlags>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov::process {

enum class OverlayChoice {
    scales = 0x1,
    annotations = 0x2,
    pictograms = 0x4,
    measureTools = 0x8,
    measureValues = 0x10,
};

// clang-format off

// The names settings store a set of overlays as.
QOV_ENUM_NAMES(OverlayChoice,
    ((scales, "scales"))
    ((annotations, "annotations"))
    ((pictograms, "pictograms"))
    ((measureTools, "measure tools"))
    ((measureValues, "measure values")))

// clang-format on
using OverlayChoices = QFlags<OverlayChoice>;

using CaptureContexts = std::shared_ptr<const std::vector<CaptureContext>>;
using ContextOverlay =
    std::function<void(QImage&, unsigned long, const StoredReplay&, const OverlayChoices&)>;
using CaptureOverlay = std::function<void(QPainter&, const QSize&, const OverlayChoices&)>;
using HeaderPainter = std::function<void(QPainter&, const QSize&)>;

struct CaptureImage {
    CaptureImage(CaptureContexts contexts, const QRect& bounds, const exam::Device& device,
                 const QUuid& examId, const QUuid& captureId, std::uint64_t timeOffset,
                 StoredReplay replay, ContextOverlay contextOverlay, CaptureOverlay captureOverlay,
                 HeaderPainter header, bool still);

    QImage render(int width, int height, int mode, const OverlayChoices& choices, bool withHeader,
                  const QColor& background) const;
    QImage bImage(int width, int height) const;
    std::string bMetricsJson(int width, int height) const;
    std::vector<ImageRegion> regions(int width, int height, int mode, bool withHeader) const;
    std::uint32_t imageTypeBits() const;

    CaptureContexts contexts;
    QRect bounds;
    exam::Device device;
    QUuid examId;
    QUuid captureId;
    std::uint64_t timeOffset = 0; ///< ns from the first frame of the cine
    StoredReplay replay;
    ContextOverlay contextOverlay;
    CaptureOverlay captureOverlay;
    HeaderPainter header;
    bool still = false;
};

bool operator==(const CaptureImage& a, const CaptureImage& b);
inline bool operator!=(const CaptureImage& a, const CaptureImage& b) {
    return !(a == b);
}

using ImageSetPtr = std::shared_ptr<const std::vector<LoadedImage>>;
/// The replay's images a context of `type` draws; null for other types.
ImageSetPtr imagesFor(const StoredReplay& replay, const CaptureContext& context) noexcept;
/// As above, but other types are errors.
ImageSetPtr imagesFor(const StoredReplay& replay, int type);

} // namespace qov::process

Q_DECLARE_OPERATORS_FOR_FLAGS(qov::process::OverlayChoices)
