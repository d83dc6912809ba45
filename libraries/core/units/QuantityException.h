#pragma once

#include <stdexcept>

namespace qov {

/// Every unit error: a conversion between incompatible units, arithmetic with a unit that has
/// no dimension, a compound result that matches no unit.
class QuantityException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qov
