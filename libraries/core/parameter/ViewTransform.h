#pragma once

// The "viewport to scan convert" transform: the scan conversion that shows a depth window
// in a rectangle of pixels.

#include "core/display/Rect.h"
#include "core/display/ScanConvert.h"
#include "core/display/ViewPort.h"

namespace qov::parameter {

/// The window's depth fills the rectangle's height and its columns are centred on the
/// horizontal offset. All zero for an empty rectangle or a top not above the bottom.
ScanConvert scanConvertFromViewPort(const Rect& rect, const ViewPort& viewPort);

inline ScanConvert viewportToScanConvert(const Rect& rect, const ViewPort& viewPort) {
    return scanConvertFromViewPort(rect, viewPort);
}

} // namespace qov::parameter
