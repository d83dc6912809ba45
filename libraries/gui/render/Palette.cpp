#include "gui/render/Palette.h"

#include "core/image/Image.h"
#include "gui/render/ColourMaps.h"

#include <algorithm>
#include <cstring>

namespace qov::render {

std::uint32_t rgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    const std::uint8_t bytes[4] = {red, green, blue, alpha};
    std::uint32_t entry = 0;
    std::memcpy(&entry, bytes, sizeof entry);
    return entry;
}

std::uint8_t channel(std::uint32_t entry, int c) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &entry, sizeof bytes);
    return bytes[c];
}

GreyTable identityRamp() {
    GreyTable table;
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    return table;
}

QRgb mapRow(const QImage& map, int row) {
    return map.pixel(0, row);
}

Palette paletteFromMap(const QImage& map, bool invert, const GreyTable& table) {
    Palette palette;
    const bool useMap = map.height() == 256;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t t = table[i];
        if (useMap) {
            const QRgb c = mapRow(map, invert ? t : 255 - t);
            palette[i] =
                rgba(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                     static_cast<std::uint8_t>(qBlue(c)), 255);
        } else {
            palette[i] = rgba(t, t, t, 255);
        }
    }
    return palette;
}

void applyPalette(std::vector<std::uint8_t>& pixels, const Image& image, const Palette& palette) {
    const Size& size = image.info().size;
    const std::size_t count = static_cast<std::size_t>(size.samplesPerLine) *
                              static_cast<std::size_t>(size.numberOfLines);
    pixels.resize(count * 4);
    const std::size_t available = std::min(count, image.size());
    const std::uint8_t* data = image.data();
    auto* out = pixels.data();
    for (std::size_t k = 0; k < available; ++k) {
        std::memcpy(out + 4 * k, &palette[data[k]], 4);
    }
    std::fill(out + 4 * available, out + 4 * count, std::uint8_t{0});
}

QImage loadColourMap(const QString& id) {
    const QString path = colourMapPath(id);
    return path.isNull() ? QImage() : QImage(path);
}

} // namespace qov::render
