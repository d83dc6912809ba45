/*
 * Draws text annotations, pictograms and a header line onto a picture through a QPainter owned by
 * the caller. Annotation and pictogram geometry arrives in viewport coordinates and is scaled to
 * the picture's pixels, while header boxes are used as pixels directly. Pictogram SVG comes from a
 * caller's map first and then from the built-in resources; it is recoloured, flipped and rendered
 * as text before being painted. A missing pictogram ends in a std::runtime_error that the drawing
 * functions rethrow with the id added. Font, pen and brush are set on the painter and not
 * restored.
 */
#include "gui/process/overlay/CaptureTexts.h"

#include "gui/process/overlay/LabelPainter.h"
#include "gui/process/overlay/OverlayUnit.h"
#include "gui/process/overlay/Svg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QTextOption>

#include <stdexcept>

namespace qov::process {

namespace {

/// Ids come from stored captures: only a plain name may become a resource path.
bool isPlainName(const QString& id) {
    return !id.isEmpty() && !id.contains('/') && !id.contains('\\') && id != "." && id != "..";
}

// Takes the first component of overlayUnit, which serves as the font size for annotations and
// pictograms.
double viewportUnit(const exam::Device& device, const QSize& size, const QRect& viewport) {
    return overlayUnit(device, size.width(), viewport)[0];
}

// Each axis scales on its own: x = 100 in a viewport 800 wide lands at 200 in a picture 1600 wide.
// The viewport's own offset is not subtracted, and its width and height must not be zero.
QPointF scaled(double x, double y, const QSize& size, const QRect& viewport) {
    return {x * size.width() / viewport.width(), y * size.height() / viewport.height()};
}

// The inset is a quarter of the box height on all four sides, so a box 40 high leaves 10 at each
// edge and a text area 20 high. Alignment and wrapping come from the option, which is used both to
// measure the text and to draw it.
void drawHeaderItem(QPainter& painter, const TextBox& item, const QTextOption& option) {
    const double d = item.height / 4.0;
    const QRectF target(item.x + d, item.y + d, item.width - 2 * d, item.height - 2 * d);
    painter.drawText(painter.boundingRect(target, item.text, option), item.text, option);
}

} // namespace

// Returns an empty string for a refused id. A path that comes back is merely composed, so the file
// behind it may not exist.
QString pictogramPath(const QString& id) {
    if (!isPlainName(id)) {
        return {};
    }
    return QDir(QStringLiteral(":/pictograms")).absoluteFilePath(id + QStringLiteral(".svg"));
}

QStringList pictogramNames() {
    QStringList names;
    QDirIterator it(QStringLiteral(":/pictograms"), {QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // completeBaseName drops just the last suffix: "a.b.svg" gives "a.b", to which
        // pictogramPath adds ".svg" again.
        names.push_back(it.fileInfo().completeBaseName());
    }
    return names;
}

// A refused id and a file that cannot be opened both give an empty array, which callers test
// instead of catching an error.
QByteArray pictogramSvg(const QString& id) {
    const QString path = pictogramPath(id);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

QByteArray pictogramBytes(const QString& id) {
    return pictogramSvg(id);
}

// An entry in the map wins over a resource of the same id and is returned as it is, even when
// empty. Otherwise the resource is read, and an id that yields no bytes throws.
QByteArray pictogramBytes(const PictogramMap& map, const QString& id) {
    const auto found = map.find(id);
    if (found != map.end()) {
        return found->second;
    }
    QByteArray bytes = pictogramSvg(id);
    // The id without a side falls back to the left variant, and just when it has no resource of
    // its own.
    if (bytes.isEmpty() && id == QLatin1String("breast_depth")) {
        bytes = pictogramSvg(QStringLiteral("breast_depth_left"));
    }
    if (bytes.isEmpty()) {
        throw std::runtime_error("Unable to find pictogram '" + id.toStdString() + "'");
    }
    return bytes;
}

// The x and y of an annotation are the centre of its box, not its corner.
void drawCaptureAnnotations(QPainter& painter, const QSize& size, const QRect& viewport,
                            const exam::Device& device, const std::vector<TextBox>& annotations) {
    setOverlayFont(painter, false, viewportUnit(device, size, viewport));
    LabelPainter labels(painter);
    for (const TextBox& annotation : annotations) {
        const QPointF centre = scaled(annotation.x, annotation.y, size, viewport);
        const QPointF box = scaled(annotation.width, annotation.height, size, viewport);
        labels.drawLabel(annotation.text, QSizeF(box.x(), box.y()), LabelPainter::centre,
                         centre.x(), centre.y());
    }
}

// Paints a half-transparent rounded backing and the pictogram over it, both centred on the given
// point in picture pixels. The backing goes down before the SVG is loaded, so it stays on the
// picture if loading throws.
void drawPictogram(QPainter& painter, const PictogramMap& map, const QPointF& centre,
                   const QSizeF& size, const QString& id, int flip) {
    painter.setBrush(QColor(0, 0, 0, 127));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                                   size.width(), size.height()),
                            25, 25, Qt::RelativeSize);
    try {
        QString text = QString::fromUtf8(pictogramBytes(map, id));
        svg::recolour(text, 0);
        svg::flip(text, flip);
        const QImage image = svg::render(text, size);
        // Centring uses the size of the rendered image, so it holds even if that differs from the
        // requested size.
        painter.drawImage(
            QPointF(centre.x() - image.width() / 2.0, centre.y() - image.height() / 2.0), image);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Error while drawing pictogram '" + id.toStdString() +
                                 "': " + error.what());
    }
}

// Layers the pictogram, the probe marker and the round markers in that order, so later ones cover
// earlier ones. Positions are fractions of the pictogram measured from its top left corner.
// Without a probe the marker is drawn unrotated at that corner.
void drawPictogramWithProbe(QPainter& painter, const PictogramMap& map, const QPointF& centre,
                            const QSizeF& size, const exam::CapturePictogram& pictogram,
                            const QString& probeMarkerFile, const QSizeF& probeSize) {
    drawPictogram(painter, map, centre, size, pictogram.name, pictogram.flip);
    const double left = centre.x() - size.width() / 2;
    const double top = centre.y() - size.height() / 2;
    try {
        QString text = svg::readSvgFile(probeMarkerFile);
        svg::recolour(text, 1);
        svg::rotate(text, pictogram.probe ? pictogram.probe->rotation : 0.0);
        const QImage image = svg::render(text, probeSize);
        const QPointF at = pictogram.probe ? pictogram.probe->position : QPointF();
        // With left = 100, a width of 200 and x = 0.5, the marker's centre falls at 200; half the
        // image size is then taken off to get its corner.
        painter.drawImage(QPointF(left + size.width() * at.x() - image.width() / 2.0,
                                  top + size.height() * at.y() - image.height() / 2.0),
                          image);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Error while drawing pictogram probe from '" +
                                 probeMarkerFile.toStdString() + "': " + error.what());
    }
    // The ellipses have no outline because drawPictogram left the painter without a pen.
    painter.setBrush(QColor(245, 147, 36));
    for (const exam::PictogramMarker& marker : pictogram.markers) {
        const QPointF at = marker.position;
        const QSizeF extent = marker.size;
        // Size is a fraction too: an extent of 0.1 on a pictogram 200 wide gives an ellipse 20
        // wide, centred on its position.
        painter.drawEllipse(
            QRectF(left + at.x() * size.width() - size.width() * extent.width() / 2,
                   top + at.y() * size.height() - size.height() * extent.height() / 2,
                   size.width() * extent.width(), size.height() * extent.height()));
    }
}

void drawPictograms(QPainter& painter, const QSize& size, const QRect& viewport,
                    const exam::Device& device,
                    const std::vector<exam::CapturePictogram>& pictograms, const PictogramMap& map,
                    const QString& probeMarkerFile) {
    setOverlayFont(painter, false, viewportUnit(device, size, viewport));
    for (const exam::CapturePictogram& pictogram : pictograms) {
        const QPointF centre =
            scaled(pictogram.position.x(), pictogram.position.y(), size, viewport);
        const QPointF extent =
            scaled(pictogram.size.width(), pictogram.size.height(), size, viewport);
        const QSizeF drawn(extent.x(), extent.y());
        if (pictogram.probe) {
            // The probe marker gets a quarter of the pictogram's drawn size, so 200 by 200 gives
            // 50 by 50.
            drawPictogramWithProbe(painter, map, centre, drawn, pictogram, probeMarkerFile,
                                   drawn / 4.0);
        } else {
            drawPictogram(painter, map, centre, drawn, pictogram.name, pictogram.flip);
        }
    }
}

// Boxes are in picture pixels. The three groups share one font of half the picture height and stay
// on one line; the title comes last because it switches the painter to a smaller font and may
// wrap.
void drawHeader(QPainter& painter, const QSize& size, const std::vector<TextBox>& left,
                const std::vector<TextBox>& centre, const std::vector<TextBox>& right,
                const TextBox& title) {
    const int h = size.height();
    setOverlayFont(painter, true, static_cast<float>(h * 0.5));
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    painter.setPen(Qt::white);
    for (const TextBox& item : left) {
        drawHeaderItem(painter, item, option);
    }
    // Changing the alignment keeps the no-wrap mode set above.
    option.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    for (const TextBox& item : centre) {
        drawHeaderItem(painter, item, option);
    }
    option.setAlignment(Qt::AlignRight);
    for (const TextBox& item : right) {
        drawHeaderItem(painter, item, option);
    }
    QTextOption titleOption(Qt::AlignCenter);
    titleOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Integer division: a height of 100 gives 33.
    setOverlayFont(painter, true, h / 3);
    drawHeaderItem(painter, title, titleOption);
}

} // namespace qov::process
