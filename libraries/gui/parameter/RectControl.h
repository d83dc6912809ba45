#pragma once

// Owns a display rectangle and writes it into the rectangle parameters of a prefix.

#include "core/display/Rect.h"

#include <QObject>
#include <QRect>
#include <QRectF>

#include <boost/optional/optional.hpp>

#include <functional>

namespace qov::parameter {

class Watchers;

class RectControl : public QObject {
    Q_OBJECT
public:
    /// Registers the rectangle producer; nothing is written until the holder is linked.
    RectControl(Watchers& holder, const char* prefix, QObject* parent = nullptr);

    Rect rect() const { return rect_; }

    /// Writes only when a field changes.
    void setRect(int x, int y, int width, int height);
    /// Each value rounded to the nearest integer, halves up.
    void setRect(const QRectF& rect);
    void setRect(const QRect& rect);

private:
    void ignore(const boost::optional<Rect>&) {}

    std::function<void()> writeParameters_;
    Rect rect_;
};

} // namespace qov::parameter
