/*
 * Turns colour-map settings into 256-entry palettes and samples into RGBA pixels for the B, colour
 * and strain streams. Each setColourMap remembers its arguments and rebuilds the palette only when
 * one of the compared ones differs. The packers read the palette at the moment an image is packed,
 * so a new palette affects later images and not pixels already written. Steered B streams also
 * carry a taper, which replaces the palette's alpha sample by sample.
 */
#include "gui/render/Streams.h"

#include "core/image/Image.h"
#include "core/image/MapSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qov {

namespace {

constexpr double pi = 3.14159265358979323846;

std::uint8_t clampRound(double x) {
    // Clamping comes before the cast because converting an out-of-range double to a byte is
    // undefined.
    return static_cast<std::uint8_t>(std::clamp(std::round(x), 0.0, 255.0));
}

// A colour or strain palette: map colours with the alpha of each entry; fully
// transparent without a 256-row map, so that such a stream is not seen.
template <class Alpha>
render::Palette colourPalette(const QImage& map, bool invert, Alpha alpha) {
    render::Palette palette{};
    if (map.height() != 256) {
        return palette;
    }
    for (int i = 0; i < 256; ++i) {
        // Row 0 of the map belongs to value 255 unless inverted, so the map image is read from the
        // bottom up.
        const QRgb c = render::mapRow(map, invert ? i : 255 - i);
        palette[static_cast<std::size_t>(i)] =
            render::rgba(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                         static_cast<std::uint8_t>(qBlue(c)), alpha(i));
    }
    return palette;
}

} // namespace

std::vector<std::uint8_t> edgeTaper(std::uint32_t samples, std::uint32_t lines) {
    const std::size_t S = samples;
    const std::size_t L = lines;
    std::vector<double> profile(S, 255.0);
    // A sixteenth of the samples, rounded: 1300 samples give 81. Below 8 samples the width is 0
    // and nothing fades.
    const std::size_t w = (S + 8) >> 4;
    for (std::size_t k = 0; k < w; ++k) {
        // Half a cosine wave that ends at exactly 0 on the deepest sample. For 64 samples the last
        // four become 218, 128, 37 and 0.
        profile[S - w + k] = clampRound(
            (1.0 - std::cos(static_cast<double>(w - 1 - k) * pi / static_cast<double>(w))) * 127.5);
    }
    const std::size_t G = (L + 8) >> 4;
    std::vector<std::uint8_t> taper(S * L);
    for (std::size_t i = 0; i < L; ++i) {
        std::uint8_t* row = taper.data() + i * S;
        // Lines at least G away from both sides take the depth profile unchanged; with 128 lines
        // these are 8 to 119. When G is 0 every line passes here, so the division by G below is
        // not reached.
        if (i >= G && i + G < L) {
            std::transform(profile.begin(), profile.end(), row, clampRound);
            continue;
        }
        const double edge = i < G ? static_cast<double>(i) : static_cast<double>(L - 1 - i);
        const double f = 1.0 - std::cos(edge * pi / static_cast<double>(G));
        for (std::size_t j = 0; j < S; ++j) {
            row[j] = clampRound(f * profile[j] * 0.5);
        }
    }
    return taper;
}

// An empty id gives a null image without asking the loader.
QImage Merge::mapImage(const ColourMapLoader& loader, const QString& id) {
    return id.isEmpty() ? QImage() : loader(id);
}

// The packer captures this, so the object must stay at its address; the deleted copy operations
// ensure that.
Merge::BStream::BStream()
    : packer(
          [this](std::vector<std::uint8_t>& pixels, const Image& image) { pack(pixels, image); }) {}

void Merge::BStream::setColourMap(const ColourMapLoader& loader, const QString& id, bool invert,
                                  const render::GreyTable& table) {
    if (paletteSet_ && id == mapId_ && invert == invert_) {
        return;
    }
    mapId_ = id;
    invert_ = invert;
    paletteSet_ = true;
    palette_ = render::paletteFromMap(mapImage(loader, id), invert, table);
}

// Reloads the map under the remembered id and invert flag, because setColourMap would return early
// when only the table changed.
void Merge::BStream::applyGreyTable(const ColourMapLoader& loader, const render::GreyTable& table) {
    palette_ = render::paletteFromMap(mapImage(loader, mapId_), invert_, table);
}

void Merge::BStream::pack(std::vector<std::uint8_t>& pixels, const Image& image) const {
    if (taper.empty()) {
        render::applyPalette(pixels, image, palette_);
        return;
    }
    const Size& size = image.info().size;
    const std::size_t count = static_cast<std::size_t>(size.samplesPerLine) * size.numberOfLines;
    if (taper.size() != count) {
        return; // an image of an older description
    }
    pixels.resize(count * 4);
    // An image may hold fewer bytes than its description promises; the pixels beyond them are set
    // to transparent black below.
    const std::size_t available = std::min(count, image.size());
    const std::uint8_t* data = image.data();
    std::uint8_t* out = pixels.data();
    for (std::size_t k = 0; k < available; ++k) {
        std::memcpy(out + 4 * k, &palette_[data[k]], 4);
        // Overwrites the alpha byte just copied from the palette, so it must follow the memcpy.
        out[4 * k + 3] = taper[k];
    }
    std::fill(out + 4 * available, out + 4 * count, std::uint8_t{0});
}

Merge::ColorStream::ColorStream()
    : packer([this](std::vector<std::uint8_t>& pixels, const Image& image) {
          render::applyPalette(pixels, image, palette_);
      }) {}

void Merge::ColorStream::setColourMap(const ColourMapLoader& loader, const QString& id, bool invert,
                                      std::uint8_t cutoff, std::int32_t type) {
    if (paletteSet_ && id == mapId_ && invert == invert_ && cutoff == cutoff_ && type == type_) {
        return;
    }
    mapId_ = id;
    invert_ = invert;
    cutoff_ = cutoff;
    type_ = type;
    paletteSet_ = true;
    // The entries to hide depend on the flow type as well as the cutoff, which is why both take
    // part in the comparison above.
    const TableEntries hidden = transparentEntries(static_cast<CfiType>(type), cutoff);
    palette_ = colourPalette(mapImage(loader, id), invert, [&hidden](int i) {
        return static_cast<std::uint8_t>(hidden.contains(i) ? 0 : 255);
    });
}

Merge::StrainStream::StrainStream()
    : packer([this](std::vector<std::uint8_t>& pixels, const Image& image) {
          render::applyPalette(pixels, image, palette_);
      }) {}

void Merge::StrainStream::setColourMap(const ColourMapLoader& loader, const QString& id,
                                       bool invert, std::uint8_t cutoff, double opacity) {
    if (paletteSet_ && id == mapId_ && invert == invert_ && cutoff == cutoff_ &&
        opacity == opacity_) {
        return;
    }
    mapId_ = id;
    invert_ = invert;
    cutoff_ = cutoff;
    opacity_ = opacity;
    paletteSet_ = true;
    const double o = opacity >= 0.0 ? std::min(opacity, 1.0) : 0.0; // NaN: hidden
    // The cast truncates: an opacity of 0.5 gives 127. Entries below the cutoff get alpha 0, and
    // the cutoff value itself stays visible.
    const auto visible = static_cast<std::uint8_t>(o * 255.0);
    palette_ = colourPalette(mapImage(loader, id), invert, [cutoff, visible](int i) {
        return static_cast<std::uint8_t>(i < cutoff ? 0 : visible);
    });
}

} // namespace qov
