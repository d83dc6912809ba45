/*
 * Builds the inputs that renderer tests share: probes, stream descriptions and images with
 * computed samples. A test puts descriptions into an InfoMap, lays out with it and then makes
 * images from the same map, which supplies their dimensions. The expected pixel positions in the
 * tests depend on the numbers chosen here.
 */
#pragma once

// Probes, stream descriptions and images for the renderer's tests.

#include "core/image/Image.h"
#include "core/probe/Probe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov::test {

// The 127 gaps between elements times a pitch of 300 make 38100, the 38.1 mm width that the merge
// tests count on.
inline Probe linearProbe() {
    Probe p;
    p.geometry.type = probe::Type::linear;
    p.geometry.elements = 128;
    p.geometry.pitch = 300.0;
    p.geometry.lensthickness = 1.0;
    return p;
}

inline Probe curvedProbe() {
    Probe p;
    p.geometry.type = probe::Type::curved;
    p.geometry.elements = 128;
    p.geometry.pitch = 500.0;
    p.geometry.radius = 40.0;
    p.geometry.lensthickness = 1.0;
    return p;
}

/// 128 lines over all elements, `samples` samples at 20 MHz: about 5 cm deep for 1300.
inline ImageInfo bInfo(std::uint32_t samples = 1300, double angle = 0.0,
                       DataType type = DataType::bPreScan) {
    ImageInfo info;
    info.size = {samples, 128, 1};
    info.type = type;
    info.compression = CompressionType::none;
    info.samplingRate = 20.0;
    info.delaySamples = 0.0;
    info.vsound = 1540.0;
    // Only the first and last lines are listed, both with the same angle, so the whole frame is
    // steered alike.
    info.lines = {{0.0, 0.0, angle}, {127.0, 127.0, angle}};
    return info;
}

inline ImageInfo colourInfo(const std::string& map, CfiType type = CfiType::velocity) {
    // Shares the default B geometry, so colour lies exactly over a default B frame.
    ImageInfo info = bInfo(1300, 0.0, DataType::colorPreScan);
    info.map = MapSettings{map, false, 1.0, 5};
    info.color = ColorInfo{};
    info.color->type = type;
    return info;
}

/// An image whose sample (line, sample) holds value(line, sample).
inline Image makeImage(const std::shared_ptr<const InfoMap>& map, std::uint32_t stream,
                       const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& value) {
    const Size& size = map->at(stream).size;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.samplesPerLine) *
                                    size.numberOfLines);
    for (std::uint32_t l = 0; l < size.numberOfLines; ++l) {
        for (std::uint32_t s = 0; s < size.samplesPerLine; ++s) {
            bytes[static_cast<std::size_t>(l) * size.samplesPerLine + s] = value(l, s);
        }
    }
    return Image(std::make_shared<const DataBlock>(bytes.size(), bytes.data()), stream, 1, 0, map);
}

inline Image uniformImage(const std::shared_ptr<const InfoMap>& map, std::uint32_t stream,
                          std::uint8_t v) {
    return makeImage(map, stream, [v](std::uint32_t, std::uint32_t) { return v; });
}

} // namespace qov::test
