#pragma once

// Colour maps: PNG images in the resource tree under ":/maps", named by a map id such as
// "vel/6.png". Only the leftmost pixel column is read: a value v takes the colour of row
// 255 - v, or of row v when the map is inverted.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <string>

namespace qov {

/// Reads the map image of a map id; the renderer calls it only for non-empty ids.
using ColourMapLoader = std::function<QImage(const QString&)>;

/// The resource path of a map id; a null string for an id that could leave ":/maps".
QString colourMapPath(const QString& id);

/// The whole map file; empty when it is missing or the id is refused.
QByteArray readColourMapFile(const std::string& id);

} // namespace qov
