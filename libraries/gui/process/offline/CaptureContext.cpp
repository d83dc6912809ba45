/*
 * Gives each capture context its callables for the image, the metrics and the axes, picked once by
 * context type in the constructor and called later with an output size and a replay. The image
 * callables draw through the Offline they are given and remember what they last prepared or
 * uploaded, to skip repeated work. Metrics and axes are worked out from the size on each call. An
 * image callable without frames returns a null image, while a view or gate that cannot be
 * determined throws.
 */
#include "gui/process/offline/CaptureContext.h"

#include "core/parameter/ViewTransform.h"
#include "gui/process/offline/ContextCallables.h"
#include "gui/process/offline/Offline.h"

#include <algorithm>
#include <stdexcept>

namespace qov::process {

namespace {

[[noreturn]] void unknownType(int type) {
    throw std::runtime_error("Unknown context type: " + std::to_string(type));
}

/// The B view of a picture of `size`; a view without pixel size has no metrics or axes.
ScanConvert bView(const QSize& size, const ViewPort& depth) {
    // Negative sizes become 0 before the cast, which would otherwise turn -1 into 4294967295.
    const Rect rect{0, 0, static_cast<std::uint32_t>(std::max(size.width(), 0)),
                    static_cast<std::uint32_t>(std::max(size.height(), 0))};
    const ScanConvert view = parameter::viewportToScanConvert(rect, depth);
    // MetricsBColor divides by the pixel size, so a view without one must not get past this point.
    if (view.pixelSize == 0.0) {
        throw std::runtime_error("Unable to compute pixel size of B/Color view");
    }
    return view;
}

// Each image is loaded here, at the time of rendering, and the order of the frames is kept.
std::vector<Image> toImages(const std::vector<LoadedImage>& loaded) {
    std::vector<Image> images;
    images.reserve(loaded.size());
    for (const LoadedImage& image : loaded) {
        images.push_back(image.load());
    }
    return images;
}

} // namespace

// Without a spectrum the gate stays unset and the times come from a default TimeFrame.
SpectralPart SpectralPart::of(const exam::Context& c) {
    const TimeFrame frame = c.spectrum ? c.spectrum->timeFrame : TimeFrame{};
    return {c.spectrum ? OptionalGate(c.spectrum->gate) : OptionalGate(), c.angle, frame.startTime,
            frame.timePerLine, c.viewport};
}

ColourMapLoader mapLoader(const std::shared_ptr<const MapBytes>& maps) {
    // The captured pointer keeps the map bytes alive as long as the loader exists. Missing maps
    // and an unknown id end in the same exception, but bytes that Qt cannot decode give a null
    // image and no exception.
    return [maps](const QString& id) {
        if (maps) {
            const auto found = maps->find(id);
            if (found != maps->end()) {
                return QImage::fromData(found->second);
            }
        }
        throw std::runtime_error("Failed to load map ID '" + id.toStdString() + "'");
    };
}

QImage ContextBColor::operator()(const QSize& size, const StoredReplay& replay) {
    if (!replay.images || replay.images->empty()) {
        return {};
    }
    const std::shared_ptr<const InfoMap>& info = replay.images->front().infoMap();
    // The info maps are compared by pointer, not by content. Frames that share one map at the same
    // size need a single prepare call.
    if (info != lastInfo || size != lastSize) {
        offline->prepare(info, loader, probe, viewDepth, size);
        // Recorded only after prepare has returned, so a call that throws is tried again next
        // time.
        lastInfo = info;
        lastSize = size;
    }
    return offline->renderImages(toImages(*replay.images), static_cast<int>(flip));
}

QImage ContextSpectrum::operator()(const QSize& size, const StoredReplay& replay) {
    if (!replay.sweep || replay.sweep->empty()) {
        return {};
    }
    const std::vector<LoadedImage>& frames = *replay.sweep;
    // The sweep is recognised by the stream and time of its frames, in order. Replays that carry
    // the same sweep reuse the uploaded data and need no image loading.
    const bool same =
        uploaded.size() == frames.size() &&
        std::equal(uploaded.begin(), uploaded.end(), frames.begin(),
                   [](const auto& key, const LoadedImage& frame) {
                       return key.first == frame.hardwareId() && key.second == frame.time();
                   });
    if (!same) {
        offline->uploadSpectrum(toImages(frames));
        // The keys change only once the upload has succeeded.
        uploaded.clear();
        for (const LoadedImage& frame : frames) {
            uploaded.emplace_back(frame.hardwareId(), frame.time());
        }
    }
    const LoadedImage& first = frames.front();
    const ImageInfo& info = first.info();
    // The strip window is worked out up to the end of the replayed frame, so the view moves on
    // with the replay while the sweep stays the same.
    const int start = stripWindowForTimes(part.viewport.width, info, first.time(),
                                          frames.back().time(), replay.frame.end)
                          .first;
    const double lrp = info.spectral ? info.spectral->lrp : 0.0;
    // The stored time per pixel belongs to the viewport's width and is rescaled so that the
    // picture spans the same time: 2 per pixel over 800 pixels becomes 4 at a width of 400.
    // Without spectral information the view starts at 0.
    const SpectralView view{lrp * 0.001 * start,
                            part.timePerPixel * part.viewport.width / size.width()};
    const OptionalGate gate = validateGateSize(part.gate, *first.infoMap(), part.angle);
    if (!gate) {
        throw std::runtime_error("Unable to create validated gate size");
    }
    return offline->renderSpectrum(first.infoMap(), *gate, part.angle, view, size);
}

cloud::BMetrics MetricsBColor::operator()(const QSize& size, const StoredReplay&) const {
    const ScanConvert view = bView(size, viewDepth);
    // The origin turns into the pixel position of the physical zero point: with a pixel size of 50
    // and an originX of -20000 that is 400, and the scale is 0.05.
    return {view.pixelSize * 0.001, -view.originX / view.pixelSize, -view.originY / view.pixelSize,
            view.pixelSize * 0.001};
}

measure::Axes AxesBColor::operator()(const QSize& size, const StoredReplay&) const {
    const ScanConvert view = bView(size, viewDepth);
    return measure::bColorAxes(view.pixelSize, view.originX, view.originY);
}

measure::Axes AxesSpectrum::operator()(const QSize& size, const StoredReplay& replay) const {
    // The gate is checked against the first frame of the sweep, as for the image. With no sweep it
    // stays unset, so the axes throw where the image would just be null.
    OptionalGate gate;
    if (replay.sweep && !replay.sweep->empty()) {
        gate = validateGateSize(part.gate, *replay.sweep->front().infoMap(), part.angle);
    }
    if (!gate) {
        throw std::runtime_error("Unable to create validated gate size");
    }
    return measure::spectrumAxes(*gate, part.viewStart,
                                 part.timePerPixel * part.viewport.width / size.width(),
                                 size.height());
}

CaptureContext::CaptureContext(const std::shared_ptr<Offline>& offline,
                               const std::shared_ptr<const MapBytes>& maps, const Probe& probe,
                               const exam::Context& context)
    : viewport(context.viewport), type(static_cast<int>(context.context)) {
    switch (type) {
    case 0: {
        ContextBColor b;
        b.offline = offline;
        b.type = type;
        b.probe = probe;
        b.viewDepth = context.viewPort();
        b.flip = static_cast<std::uint32_t>(context.flip());
        b.loader = mapLoader(maps);
        image = std::move(b);
        metrics = MetricsBColor{context.viewPort()};
        axes = AxesBColor{context.viewPort()};
        break;
    }
    case 1: {
        ContextSpectrum s;
        s.offline = offline;
        s.type = type;
        s.part = SpectralPart::of(context);
        image = std::move(s);
        // A spectrum context can be built and drawn; only asking it for B metrics throws.
        metrics = [](const QSize&, const StoredReplay&) -> cloud::BMetrics {
            throw std::runtime_error("Spectrum/vibro contexts cannot supply B metrics");
        };
        axes = AxesSpectrum{SpectralPart::of(context)};
        break;
    }
    // Refused at construction, before an image or axes can be requested.
    case 2:
        throw std::runtime_error("Scan conversion impossible for vibro context");
    default:
        unknownType(type);
    }
}

// Adds each map id once, in the order of first appearance. Images without a map or with an empty
// id add nothing.
void addMapName(MapNames& names, const ImageInfo& info) {
    if (!info.map || info.map->mapId.empty()) {
        return;
    }
    const std::string& id = info.map->mapId;
    if (std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.first == id; })) {
        return;
    }
    // Both kinds of path separator are replaced, so the name stays a single path component:
    // "a/b\c" becomes "a_b_c". The original id is kept beside it.
    std::string safe = id;
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\\', '_');
    names.emplace_back(id, safe);
}

// Pairs each key with its file name, so "arm" gives "arm.svg", in the order in which the map is
// iterated.
PictogramFiles pictogramFiles(const MapBytes& pictograms) {
    PictogramFiles files;
    for (const auto& entry : pictograms) {
        files.emplace_back(entry.first, entry.first + ".svg");
    }
    return files;
}

} // namespace qov::process
