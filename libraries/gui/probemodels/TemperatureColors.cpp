/*
 * Samples the left column of a gradient image into 101 colours, one per percent, and keeps the
 * table of the built-in image for the whole process.
 */
#include "gui/probemodels/TemperatureColors.h"

#include "core/log/Log.h"

#include <QImage>

#include <cmath>
#include <cstddef>

namespace qov::model {

TemperatureColors temperatureColorsOf(const QImage& map) {
    TemperatureColors colors;
    if (map.isNull()) {
        colors.fill(QColor(255, 0, 0));
        return colors;
    }
    const double bottom = map.height() - 1;
    // The level never exceeds 100, so the unsigned 100 - level cannot wrap. With 201 rows, level
    // 25 reads row 200 * 75 / 100 = 150.
    for (std::size_t level = 0; level < colors.size(); ++level) {
        // std::round takes halves away from zero.
        const int y = static_cast<int>(std::round(bottom * static_cast<double>(100 - level) / 100));
        colors[level] = map.pixelColor(0, y);
    }
    return colors;
}

TemperatureColors loadTemperatureColors(const QString& path) {
    const QImage map(path);
    if (map.isNull()) {
        QOV_LOG(error) << "Failed to load temperature map from " << path.toStdString();
    }
    return temperatureColorsOf(map);
}

const TemperatureColors& temperatureColors() {
    // A failed load is kept too, so the Qt resources must be available before the first call.
    static const TemperatureColors colors =
        loadTemperatureColors(QStringLiteral(":/res/icons/temperature-color-map.png"));
    return colors;
}

} // namespace qov::model
