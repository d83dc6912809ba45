#pragma once

// A text in a box: a capture annotation (centre in viewport pixels) or a header item
// (left and top in output pixels).

#include <QString>

namespace qov {

struct TextBox {
    QString text;
    double width = 0.0;
    double height = 0.0;
    double x = 0.0; ///< centre x of an annotation, left of a header item
    double y = 0.0; ///< centre y of an annotation, top of a header item
};

} // namespace qov
