/*
 * Wraps the image utilities' colour-table functions so that callers get whole 256-entry arrays by
 * value instead of passing pointers to storage of the right size.
 */
#include "gui/render/Palette.h"

#include <cstring>

namespace qov::render {

std::uint32_t rgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    return imageutilities::rgbaEntry(red, green, blue, alpha);
}

std::uint8_t channel(std::uint32_t entry, int c) {
    std::uint8_t bytes[4];
    // Copying the bytes reads them in memory order, so index 0 is red on any byte order, which
    // shifting the word would not guarantee. c must be 0 to 3.
    std::memcpy(bytes, &entry, sizeof bytes);
    return bytes[c];
}

GreyTable identityRamp() {
    GreyTable table;
    imageutilities::identityRamp(table.data());
    return table;
}

QRgb mapRow(const QImage& map, int row) {
    return map.pixel(0, row);
}

Palette paletteFromMap(const QImage& map, bool invert, const GreyTable& table) {
    Palette palette;
    imageutilities::paletteFromMap(palette.data(), map, invert, table.data());
    return palette;
}

void applyPalette(std::vector<std::uint8_t>& pixels, const Image& image, const Palette& palette) {
    imageutilities::applyPalette(pixels, image, palette.data());
}

} // namespace qov::render
