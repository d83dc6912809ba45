#pragma once

// The colours of a scanner's temperature level, 0 to 100, read from a vertical gradient
// image: level 0 is the bottom row, level 100 the top row.

#include <QColor>
#include <QString>

#include <array>

class QImage;

namespace qov::model {

using TemperatureColors = std::array<QColor, 101>;

/// The colours of pixel column 0; all opaque red for a null image.
TemperatureColors temperatureColorsOf(const QImage& map);
/// The colours of the image at `path`; all opaque red, logged, when it cannot be loaded.
TemperatureColors loadTemperatureColors(const QString& path);
/// The table of ":/res/icons/temperature-color-map.png", loaded once per process.
const TemperatureColors& temperatureColors();

} // namespace qov::model
