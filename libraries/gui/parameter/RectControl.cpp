/*
 * Keeps one display rectangle and pushes it to the linked parameters. The Qt overloads end in the
 * integer one, which drops unchanged values.
 */
#include "gui/parameter/RectControl.h"

#include "core/thread/WeakFunctionDirect.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/detail/FactoryRecords.h"

#include <string>

namespace qov::parameter {

RectControl::RectControl(Watchers& holder, const char* prefix, QObject* parent) : QObject(parent) {
    writeParameters_ = holder.addProducer(makeProducer(
        Produce<Rect>(WeakFunctionDirect(this, &RectControl::rect)),
        Consume<Rect>(WeakFunctionDirect(this, &RectControl::ignore)), std::string(prefix)));
}

void RectControl::setRect(int x, int y, int width, int height) {
    const Rect next{x, y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    if (next == rect_) {
        return;
    }
    // Stored before the write, because the producer fetches the value through rect().
    rect_ = next;
    writeParameters_();
}

// Position and size round separately: x 0.4 with width 10.4 gives 0 and 10.
void RectControl::setRect(const QRectF& rect) {
    setRect(qRound(rect.x()), qRound(rect.y()), qRound(rect.width()), qRound(rect.height()));
}

void RectControl::setRect(const QRect& rect) {
    setRect(rect.left(), rect.top(), rect.width(), rect.height());
}

} // namespace qov::parameter

#include "moc_RectControl.cpp"
