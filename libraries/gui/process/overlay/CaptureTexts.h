#pragma once

// Marks that belong to a whole composed capture image: free-text annotations, body
// pictograms with the probe and markers, and the header band.

#include "core/exam/Device.h"
#include "core/exam/Pictogram.h"
#include "core/exam/TextBox.h"

#include <QByteArray>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class QPainter;

namespace qov::process {

using PictogramMap = std::map<QString, QByteArray>;

/// The embedded pictogram drawing of an id; empty when there is none or the id is not a
/// plain name.
QByteArray pictogramSvg(const QString& id);

/// The same as pictogramSvg.
QByteArray pictogramBytes(const QString& id);
/// ":/pictograms/<id>.svg"; empty for an id that is not a plain name.
QString pictogramPath(const QString& id);
/// The base name of every ".svg" file under ":/pictograms" and its folders.
QStringList pictogramNames();

/// The capture's own drawing, else the embedded one ("breast_depth" falls back to
/// "breast_depth_left"); throws when neither exists.
QByteArray pictogramBytes(const PictogramMap& map, const QString& id);

void drawCaptureAnnotations(QPainter& painter, const QSize& size, const QRect& viewport,
                            const exam::Device& device, const std::vector<TextBox>& labels);

void drawPictogram(QPainter& painter, const PictogramMap& map, const QPointF& centre,
                   const QSizeF& size, const QString& id, int flip);
void drawPictogramWithProbe(QPainter& painter, const PictogramMap& map, const QPointF& centre,
                            const QSizeF& size, const exam::CapturePictogram& pictogram,
                            const QString& probeMarkerFile, const QSizeF& probeSize);

void drawPictograms(QPainter& painter, const QSize& size, const QRect& viewport,
                    const exam::Device& device,
                    const std::vector<exam::CapturePictogram>& pictograms, const PictogramMap& map,
                    const QString& probeMarkerFile);

void drawHeader(QPainter& painter, const QSize& size, const std::vector<TextBox>& left,
                const std::vector<TextBox>& centre, const std::vector<TextBox>& right,
                const TextBox& title);

} // namespace qov::process
