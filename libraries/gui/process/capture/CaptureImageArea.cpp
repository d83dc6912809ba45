/*
 * Grows one bounding rectangle over the viewports, gaps between them included.
 */
#include "gui/process/capture/CaptureImageArea.h"

namespace qov::process {

QRect captureImageArea(const exam::Capture& capture) {
    // A null rectangle leaves a union unchanged, so the first viewport sets the bounds.
    QRect bounds;
    for (const exam::Context& context : capture.contexts) {
        const exam::Viewport& v = context.viewport;
        bounds |= QRect(v.x, v.y, v.width, v.height);
    }
    return bounds;
}

} // namespace qov::process
