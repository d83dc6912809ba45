#pragma once

// Colour tables through which 8-bit samples are shown. A palette holds 256 entries of four
// bytes in memory order red, green, blue, alpha; a byte table maps a sample value to a
// colour-map row.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace qov {
class Image;
} // namespace qov

namespace qov::imageutilities {

/// One palette entry from its channels, in memory order red, green, blue, alpha.
std::uint32_t rgbaEntry(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::uint8_t alpha = 255) noexcept;

/// Byte i becomes i, for the 256 bytes of a byte table.
void identityRamp(std::uint8_t* table) noexcept;

/// Fills 256 entries. A map 256 rows tall gives entry i the colour of column 0 at row
/// table[i] (255 - table[i] when `upright` is false); any other image, a null one too,
/// gives the grey of table[i].
void paletteFromMap(std::uint32_t* palette, const QImage& map, bool upright,
                    const std::uint8_t* table);

/// 4 x samples per line x lines bytes of pixels, one palette entry per sample; samples the
/// image's block lacks stay 0.
void applyPalette(std::vector<std::uint8_t>& pixels, const Image& image,
                  const std::uint32_t* palette);
void applyPalette(std::uint32_t* pixels, const std::uint8_t* samples, int lines, int samplesPerLine,
                  const std::uint32_t* palette) noexcept;

/// The colour map of that name under ":/maps" ("vel/6.png"); a null image when it is
/// missing or the name leaves the folder.
QImage loadColourMap(const QString& name);

} // namespace qov::imageutilities
