#pragma once

// The overlays drawn into one context's picture of a stored capture: its scales and
// markers, the measurement tools, the annotation arrows and texts, and the values table.

#include "core/exam/Context.h"
#include "core/exam/Device.h"
#include "core/exam/Measurement.h"
#include "gui/process/offline/CaptureContext.h"
#include "gui/process/offline/Replay.h"
#include "gui/process/overlay/OverlayUnit.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <vector>

class QPainter;

namespace qov {
struct Probe;
}

namespace qov::process {

/// One row of the values table: a label and its value, then further lines.
struct CalculationRow {
    QString label;
    QString value;
    std::vector<QString> labels;
    std::vector<QString> values;
};

/// Flags as in OverlayChoice: 1 scales, 2 annotations, 8 measure tools, 16 measure values.
void drawCaptureOverlays(QImage& picture, const std::vector<exam::Context>& contexts,
                         std::size_t index, const exam::Device& device, bool rightSide,
                         const std::vector<exam::Measurement>& measurements, const Probe& probe,
                         const StoredReplay& replay, const MapBytes& maps,
                         const QString& markerFile, unsigned flags,
                         const std::vector<CalculationRow>& rows);

void drawCaptureScales(QPainter& painter, const std::vector<exam::Context>& contexts,
                       const exam::Context& context, const exam::Device& device, bool rightSide,
                       const QSize& size, const Probe& probe, const StoredReplay& replay,
                       const MapBytes& maps, const QString& markerFile);

/// The orientation marker's position in µm.
QPointF orientationMarkerPosition(const Probe& probe, const BView& view);

} // namespace qov::process
