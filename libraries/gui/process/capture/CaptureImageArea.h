#pragma once

#include "core/exam/Capture.h"

#include <QRect>

namespace qov::process {

/// The union of the contexts' rectangles on the capturing screen; empty without contexts.
QRect captureImageArea(const exam::Capture& capture);

} // namespace qov::process
