#include "core/equation/ParseValue.h"

#include <cmath>

namespace qov::parameter {

equation::Value parseValue(std::string_view text) {
    if (text == "pi") {
        return Quantity(M_PI);
    }
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    if (auto quantity = Quantity::parse(text)) {
        return *quantity;
    }
    return std::string(text);
}

} // namespace qov::parameter
