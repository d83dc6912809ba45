#pragma once

// Plain text edits of SVG drawings (recolouring, a transform on the first group) and their
// rendering, for pictograms and probe markers.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <utility>

namespace qov::svg {

QString readSvgFile(const QString& path);
inline QString open(const QString& path) {
    return readSvgFile(path);
}

/// Every stroke and fill colour becomes orange (choice 1) or deep sky blue.
void recolour(QString& text, int choice);

/// The last two numbers of the first viewBox.
std::pair<int, int> viewBoxSize(const QString& text);
inline std::pair<int, int> coordinates(const QString& text) {
    return viewBoxSize(text);
}

void insertTransform(QString& text, const QString& transform);
void rotate(QString& text, double angle);
/// 1 horizontal, 2 vertical, 3 both.
void flip(QString& text, int orientations);

/// The drawing fitted into the size, aspect kept.
QImage render(const QString& text, const QSizeF& size);

} // namespace qov::svg
