#pragma once

#include "core/equation/ValueVariants.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::equation {

struct Term;
using UnaryOperation = Term (*)(Term&&);
using InfixOperation = Term (*)(Term&&, Term&&);

/// One node of an expression tree; `Name` is the type of reference names.
template <class Name>
struct BasicNode {
    enum class Kind : std::int32_t {
        Reference = 0,
        DefaultedReference = 1,
        Constant = 2,
        Unary = 3,
        Infix = 4,
        Conditional = 5,
    };

    Kind kind = Kind::Constant;
    std::vector<std::unique_ptr<BasicNode>> children;
    /// The value of a Constant, the default of a DefaultedReference.
    Value constant;
    Name name;
    /// A reference's position among the equation's distinct input names (depth first).
    std::int32_t slot = -1;
    UnaryOperation unary = nullptr;
    InfixOperation infix = nullptr;
};

} // namespace qov::equation
