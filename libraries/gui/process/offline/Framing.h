#pragma once

// Places a picture inside a larger output image: letterboxing, the header band, and the
// fitted size of a capture's bounds.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qov::process {

/// Under a header the source sits bottom-aligned and centred on RGB (0, 4, 8).
QImage padBottom(const QImage& image, int width, int height);
/// Mode 1 letterboxes a smaller picture to the exact size; otherwise the picture itself.
QImage padCentred(QImage image, int width, int height, int mode, const QColor& fill);
QPoint centringOffset(const QSize& size, int width, int height, int mode);
int imageHeight(bool withHeader, int height);
int imageTop(int y, int height, bool withHeader);
int headerHeight(int height);

/// The largest even-sized size with the bounds' aspect ratio that fits width × height.
QSize fitSize(const QRect& bounds, int width, int height);
/// A viewport of the capturing display scaled to `size`, relative to the display's origin.
QRect scaleRect(const QRect& viewport, const QSize& size, const QRect& bounds);

} // namespace qov::process
