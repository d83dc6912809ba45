#pragma once

// 256-entry RGBA palettes that turn one-byte samples into texture pixels, and the byte
// table through which B-mode palettes are indexed: the image utilities' colour tables
// (imageutilities/Palette.h) held in fixed-size arrays.

#include "gui/imageutilities/Palette.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace qov {
class Image;
}

namespace qov::render {

/// Entries hold red, green, blue and alpha bytes in memory order, so that a whole entry is
/// copied into an RGBA texture as one word.
using Palette = std::array<std::uint32_t, 256>;
using GreyTable = std::array<std::uint8_t, 256>;

std::uint32_t rgba(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
/// Byte c (0 red, 1 green, 2 blue, 3 alpha) of an entry.
std::uint8_t channel(std::uint32_t entry, int c);

/// Entry i = i.
GreyTable identityRamp();

/// The colour of a map row (column 0); the map must have the row.
QRgb mapRow(const QImage& map, int row);

/// An opaque B palette: with a 256-row map, entry i takes row table[i] (invert) or
/// 255 - table[i]; without one, the grey of table[i].
Palette paletteFromMap(const QImage& map, bool invert, const GreyTable& table);

/// Resizes `pixels` to samples x lines x 4 bytes and maps every sample of the image
/// through the palette. Samples the image lacks are left transparent black.
void applyPalette(std::vector<std::uint8_t>& pixels, const Image& image, const Palette& palette);

/// The map image of an id read from the resource tree; a null image when it is missing
/// or the id is refused.
using imageutilities::loadColourMap;

} // namespace qov::render
