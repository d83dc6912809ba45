#include "tools/phantom/Phantom.h"

#include "core/probe/ScannerGeometry.h"
#include "core/scanconvert/ScanGeometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qov::phantom {

namespace {

constexpr double pi = 3.14159265358979323846;
/// Speckle cells: scatterers are drawn per cell of this size (mm), so the speckle pattern
/// belongs to the tissue and moves with it.
constexpr double cellX = 0.15;
constexpr double cellY = 0.08;
constexpr double dynamicRange = 48.0; // dB shown between black and white

std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

/// A uniform value in (0, 1] for an integer cell.
double uniform(std::uint32_t seed, std::int64_t i, std::int64_t j) {
    const std::uint32_t h = mix(seed ^ mix(static_cast<std::uint32_t>(i) * 0x9e3779b9U ^
                                           mix(static_cast<std::uint32_t>(j) + 0x632be5abU)));
    return (static_cast<double>(h) + 1.0) / 4294967296.0;
}

/// Rayleigh-distributed echo amplitude of a tissue point, bilinear between cells.
double speckle(std::uint32_t seed, double x, double y) {
    const double fx = x / cellX;
    const double fy = y / cellY;
    const auto i = static_cast<std::int64_t>(std::floor(fx));
    const auto j = static_cast<std::int64_t>(std::floor(fy));
    const double tx = fx - static_cast<double>(i);
    const double ty = fy - static_cast<double>(j);
    const auto at = [&](std::int64_t a, std::int64_t b) {
        return std::sqrt(-2.0 * std::log(uniform(seed, a, b)));
    };
    return (at(i, j) * (1 - tx) + at(i + 1, j) * tx) * (1 - ty) +
           (at(i, j + 1) * (1 - tx) + at(i + 1, j + 1) * tx) * ty;
}

std::pair<double, double> positionMm(const probe::ScannerGeometry& geometry, const ImageInfo& info,
                                     double line, double sample) {
    const QPointF p = scanconvert::samplePosition(geometry, info, line, sample);
    return {p.x() * 0.001, p.y() * 0.001};
}

} // namespace

Scene layScene(const ImageInfo& info, const Probe& probe) {
    const probe::ScannerGeometry geometry(probe);
    // What the viewer shows: the stream's region of interest.
    const prescan::ROI region = scanconvert::imageRegion(info);
    const double firstLine = region.startLine;
    const double lastLine = region.endLine;
    const double midLine = (firstLine + lastLine) / 2;
    const auto top = positionMm(geometry, info, midLine, region.startSample);
    const auto bottom = positionMm(geometry, info, midLine, region.endSample);
    const double depth = bottom.second - top.second;
    // The narrower of the field's two ends bounds what stays in view at every depth.
    const auto leftTop = positionMm(geometry, info, firstLine, region.startSample);
    const auto rightTop = positionMm(geometry, info, lastLine, region.startSample);
    const double width = std::abs(rightTop.first - leftTop.first);
    const double centreX = (leftTop.first + rightTop.first) / 2;

    Scene scene;
    scene.cystX = centreX + 0.12 * width;
    scene.cystY = top.second + 0.45 * depth;
    scene.cystRadius = std::min(0.12 * depth, 0.18 * std::max(width, depth * 0.5));
    // A column of wires and a short diagonal, away from the cyst.
    const double wireX = centreX - 0.22 * width;
    for (int i = 1; i <= 4; ++i) {
        scene.reflectors.emplace_back(wireX, top.second + depth * (0.18 * i));
    }
    scene.reflectors.emplace_back(centreX + 0.05 * width, top.second + 0.8 * depth);
    scene.reflectors.emplace_back(centreX + 0.25 * width, top.second + 0.85 * depth);
    return scene;
}

std::vector<std::vector<std::uint8_t>> makeFrames(const ImageInfo& info, const Probe& probe,
                                                  const Settings& settings) {
    if (info.size.sampleSize != 1 || (info.type != DataType::bPreScan)) {
        throw std::runtime_error("The phantom needs an 8-bit B pre-scan stream");
    }
    const probe::ScannerGeometry geometry(probe);
    const Scene scene = layScene(info, probe);
    const std::uint32_t lines = info.size.numberOfLines;
    const std::uint32_t samples = info.size.samplesPerLine;

    // Positions do not change from frame to frame: compute them once.
    std::vector<std::pair<double, double>> where(std::size_t{lines} * samples);
    double top = 0.0;
    for (std::uint32_t l = 0; l < lines; ++l) {
        for (std::uint32_t s = 0; s < samples; ++s) {
            where[std::size_t{l} * samples + s] = positionMm(geometry, info, l, s);
        }
    }
    top = positionMm(geometry, info, (lines - 1.0) / 2, 0).second;

    const int count = std::max(1, settings.frames);
    std::vector<std::vector<std::uint8_t>> frames(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f) {
        // The tissue sways a little and comes back, so the cine loops without a jump.
        const double phase = 2 * pi * f / count;
        const double shiftX = 0.6 * std::sin(phase);
        const double shiftY = 0.3 * std::sin(2 * phase);
        auto& frame = frames[static_cast<std::size_t>(f)];
        frame.resize(where.size());
        for (std::size_t i = 0; i < where.size(); ++i) {
            // The tissue point now at this sample.
            const double x = where[i].first - shiftX;
            const double y = where[i].second - shiftY;
            double echo = 0.22 * speckle(settings.seed, x, y);
            const double cx = x - scene.cystX;
            const double cy = y - scene.cystY;
            const double r = std::sqrt(cx * cx + cy * cy) / scene.cystRadius;
            if (r < 1.0) {
                // Anechoic inside, with a faint rim where the wall reflects.
                echo *= 0.03 + (r > 0.92 ? 0.6 : 0.0);
            }
            for (const auto& wire : scene.reflectors) {
                const double dx = (x - wire.first) / 0.35;
                const double dy = (y - wire.second) / 0.2;
                echo += 12.0 * std::exp(-(dx * dx + dy * dy));
            }
            // Attenuation over the round trip: deep tissue is darker.
            echo *= std::exp(-0.04 * std::max(0.0, where[i].second - top));
            const double db = 20.0 * std::log10(std::max(echo, 1e-6));
            const double level = (db + dynamicRange - 6.0) / dynamicRange;
            frame[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(level, 0.0, 1.0)));
        }
    }
    return frames;
}

} // namespace qov::phantom
