/*
 * Turns 8-bit samples into RGBA pixels by table lookup. Colour map, direction and byte table are
 * folded into one 256-entry palette beforehand, so that colouring a frame costs a single lookup
 * per sample. The byte tables and palettes are bare pointers, and callers must provide room for
 * 256 entries.
 */
#include "gui/imageutilities/Palette.h"

#include "core/image/Image.h"
#include "core/image/MapSettings.h"

#include <algorithm>
#include <cstring>

namespace qov::imageutilities {

std::uint32_t rgbaEntry(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::uint8_t alpha) noexcept {
    // Copying bytes rather than shifting keeps red first in memory on any byte order; on a
    // little-endian machine channels 1, 2, 3, 4 give 0x04030201.
    const std::uint8_t bytes[4] = {red, green, blue, alpha};
    std::uint32_t entry = 0;
    std::memcpy(&entry, bytes, sizeof entry);
    return entry;
}

void identityRamp(std::uint8_t* table) noexcept {
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<std::uint8_t>(i);
    }
}

void paletteFromMap(std::uint32_t* palette, const QImage& map, bool upright,
                    const std::uint8_t* table) {
    const bool useMap = map.height() == 256;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t level = table[i];
        if (!useMap) {
            palette[i] = rgbaEntry(level, level, level);
            continue;
        }
        // With level 10, an upright map is read at row 10 and any other at row 245. The level is a
        // byte, so the row stays within 0 to 255.
        const QRgb colour = map.pixel(0, upright ? level : 255 - level);
        palette[i] = rgbaEntry(static_cast<std::uint8_t>(qRed(colour)),
                               static_cast<std::uint8_t>(qGreen(colour)),
                               static_cast<std::uint8_t>(qBlue(colour)));
    }
}

void applyPalette(std::uint32_t* pixels, const std::uint8_t* samples, int lines, int samplesPerLine,
                  const std::uint32_t* palette) noexcept {
    if (lines <= 0 || samplesPerLine <= 0) {
        return;
    }
    // Both factors are widened first, so the product is not limited to the range of int.
    const std::size_t count =
        static_cast<std::size_t>(lines) * static_cast<std::size_t>(samplesPerLine);
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] = palette[samples[i]];
    }
}

void applyPalette(std::vector<std::uint8_t>& pixels, const Image& image,
                  const std::uint32_t* palette) {
    const Size& size = image.info().size;
    const std::size_t count = static_cast<std::size_t>(size.samplesPerLine) *
                              static_cast<std::size_t>(size.numberOfLines);
    pixels.resize(count * 4);
    // A block shorter than its description leaves the rest black rather than reading past it.
    const std::size_t available = std::min(count, image.size());
    // resize() keeps old bytes when the vector is reused, so the tail must be cleared explicitly.
    // With 100 pixels described and 80 samples present, bytes 320 to 399 become 0, alpha included.
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(available * 4), pixels.end(), 0);
    const std::uint8_t* samples = image.data();
    std::uint8_t* out = pixels.data();
    for (std::size_t i = 0; i < available; ++i) {
        // Copied as bytes, because the vector holds bytes rather than 32-bit pixels; the channel
        // order in memory is preserved.
        std::memcpy(out + 4 * i, &palette[samples[i]], 4);
    }
}

QImage loadColourMap(const QString& name) {
    // Map names come from scanner descriptions and stored exams: only files below the
    // folder are opened.
    const auto path = colorMapPath(name.toStdString());
    return path ? QImage(QString::fromStdString(*path)) : QImage();
}

} // namespace qov::imageutilities
