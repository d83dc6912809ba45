#pragma once

// The function objects behind a capture context's callables.

#include "gui/process/offline/CaptureContext.h"
#include "gui/process/offline/GateSize.h"
#include "gui/render/ColourMaps.h"

#include <cstdint>

namespace qov::process {

struct ContextBase {
    std::shared_ptr<Offline> offline;
    int type = 0;
};

/// The stored spectral placement of a context.
struct SpectralPart {
    OptionalGate gate; ///< none when the capture stored no gate
    Angle angle;
    double viewStart = 0.0;    ///< ms
    double timePerPixel = 0.0; ///< ms per viewport pixel
    exam::Viewport viewport;

    static SpectralPart of(const exam::Context& context);
};

struct ContextBColor : ContextBase {
    std::shared_ptr<const InfoMap> lastInfo;
    QSize lastSize{-1, -1};
    Probe probe;
    ViewPort viewDepth;
    std::uint32_t flip = 0;
    ColourMapLoader loader;

    QImage operator()(const QSize& size, const StoredReplay& replay);
};

struct ContextSpectrum : ContextBase {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> uploaded;
    SpectralPart part;

    QImage operator()(const QSize& size, const StoredReplay& replay);
};

struct MetricsBColor {
    ViewPort viewDepth;
    cloud::BMetrics operator()(const QSize& size, const StoredReplay& replay) const;
};

struct AxesBColor {
    ViewPort viewDepth;
    measure::Axes operator()(const QSize& size, const StoredReplay& replay) const;
};

struct AxesSpectrum {
    SpectralPart part;
    measure::Axes operator()(const QSize& size, const StoredReplay& replay) const;
};

/// Loads colour maps from the bytes stored with a capture.
ColourMapLoader mapLoader(const std::shared_ptr<const MapBytes>& maps);

} // namespace qov::process
