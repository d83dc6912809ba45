#include "core/parameter/ViewTransform.h"

namespace qov::parameter {

ScanConvert scanConvertFromViewPort(const Rect& rect, const ViewPort& viewPort) {
    // Written so that a NaN in top or bottom also gives the empty result.
    if (rect.width == 0 || rect.height == 0 || !(viewPort.top < viewPort.bottom)) {
        return {};
    }
    ScanConvert result;
    result.pixelSize = (viewPort.bottom - viewPort.top) / static_cast<double>(rect.height);
    result.originX =
        viewPort.horizontalOffset + (result.pixelSize * static_cast<double>(rect.width)) * (-0.5);
    result.originY = viewPort.top;
    return result;
}

} // namespace qov::parameter
