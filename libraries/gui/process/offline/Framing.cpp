/*
 * Integer geometry for placing a picture in a larger output. fitSize picks the picture's size,
 * scaleRect maps viewports into it, and the two pad functions then build the final image around
 * it. The offsets and heights here let callers compute the same placement without drawing, so they
 * must keep the same rounding as the padding.
 */
#include "gui/process/offline/Framing.h"

#include <QPainter>

#include <cstdint>

namespace qov::process {

namespace {

/// Nearest integer of num ÷ den, halves away from zero, in integer arithmetic.
std::int64_t nearest(std::int64_t num, std::int64_t den) {
    // Division truncates towards zero, so the half takes the quotient's sign: 7 ÷ 2 gives 8 ÷ 2 =
    // 4, and −7 ÷ 2 gives −4.
    const std::int64_t half = den / 2;
    const bool negative = (num < 0) != (den < 0);
    return (num + (negative ? -half : half)) / den;
}

} // namespace

QImage padBottom(const QImage& image, int width, int height) {
    QImage out(width, height, image.format());
    out.fill(QColor(0, 4, 8));
    QPainter painter(&out);
    painter.drawImage((width - image.width()) / 2, height - image.height(), image);
    return out;
}

QImage padCentred(QImage image, int width, int height, int mode, const QColor& fill) {
    if (mode != 1 || (image.width() >= width && image.height() >= height)) {
        return image;
    }
    QImage out(width, height, image.format());
    out.fill(fill);
    QPainter painter(&out);
    painter.drawImage((width - image.width()) / 2, (height - image.height()) / 2, image);
    return out;
}

QPoint centringOffset(const QSize& size, int width, int height, int mode) {
    // Must stay the exact opposite of padCentred's early return.
    if (mode == 1 && (size.width() < width || size.height() < height)) {
        return {(width - size.width()) / 2, (height - size.height()) / 2};
    }
    return {0, 0};
}

int imageHeight(bool withHeader, int height) {
    return withHeader ? 7 * height / 8 : height;
}

int imageTop(int y, int height, bool withHeader) {
    return withHeader ? y + height / 8 : y;
}

int headerHeight(int height) {
    return height / 8;
}

QSize fitSize(const QRect& bounds, int width, int height) {
    const std::int64_t bw = bounds.width();
    const std::int64_t bh = bounds.height();
    if (width < 1 || height < 1) {
        return {static_cast<int>(bw / 2 * 2), static_cast<int>(bh / 2 * 2)};
    }
    // Rounding half the length and doubling it keeps the result even. Bounds of 1024 × 768 in 800
    // × 700 give a height of 600 and a width of 934; 934 is too wide, so the answer is 800 × 600.
    const int hForW = static_cast<int>(2 * nearest(bh * width, 2 * bw));
    const int wForH = static_cast<int>(2 * nearest(bw * height, 2 * bh));
    if (wForH > width) {
        return {width & ~1, hForW};
    }
    if (hForW > height) {
        return {wForH, height & ~1};
    }
    if (height - hForW < width - wForH) {
        return {width & ~1, hForW};
    }
    return {wForH, height & ~1};
}

QRect scaleRect(const QRect& viewport, const QSize& size, const QRect& bounds) {
    const std::int64_t bw = bounds.width();
    const std::int64_t bh = bounds.height();
    const std::int64_t w = size.width();
    const std::int64_t h = size.height();
    // Position and extent are rounded separately, so the far edge can differ by a pixel from the
    // rounded far edge.
    return {static_cast<int>(nearest(viewport.x() * w, bw)),
            static_cast<int>(nearest(viewport.y() * h, bh)),
            static_cast<int>(nearest(viewport.width() * w, bw)),
            static_cast<int>(nearest(viewport.height() * h, bh))};
}

} // namespace qov::process
