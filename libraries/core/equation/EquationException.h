#pragma once

#include <stdexcept>

namespace qov::units {

/// Syntax errors of the equation language and its own evaluation errors.
class EquationException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qov::units
