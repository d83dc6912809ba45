#pragma once

// A text in a box: a capture label (centre in viewport pixels) or a header item
// (left and top in output pixels).

#include "core/exam/Equality.h"

#include <QString>

namespace qov {

struct TextBox {
    QString text;
    double width = 0.0;
    double height = 0.0;
    double x = 0.0; ///< centre x of a label, left of a header item
    double y = 0.0; ///< centre y of a label, top of a header item

    auto tied() const { return std::tie(text, width, height, x, y); }
};
QOV_TIED_EQUALITY(TextBox)

} // namespace qov
