/*
 * Declares the operators that a parsed tree keeps as function pointers: the one-operand ones fit
 * UnaryOperation, the two-operand ones InfixOperation. The parser chooses a function by its sign
 * or, for calls such as abs(...), by name from the Builtin range.
 */
#pragma once

// The operators and builtin functions of the equation language.

#include "core/equation/Term.h"

#include <string_view>

namespace qov::equation::ops {

Term logicalNot(Term&& operand);
Term negate(Term&& operand);

Term logicalOr(Term&& left, Term&& right);
Term logicalAnd(Term&& left, Term&& right);
Term equal(Term&& left, Term&& right);
Term notEqual(Term&& left, Term&& right);
Term less(Term&& left, Term&& right);
Term lessOrEqual(Term&& left, Term&& right);
Term greater(Term&& left, Term&& right);
Term greaterOrEqual(Term&& left, Term&& right);
Term add(Term&& left, Term&& right);
Term subtract(Term&& left, Term&& right);
Term multiply(Term&& left, Term&& right);
Term divide(Term&& left, Term&& right);
Term power(Term&& base, Term&& exponent);

struct Builtin {
    const char* name;
    UnaryOperation operation;
};

/// "cos", "sin", "exp", "ln", "round", "abs".
const Builtin* builtinsBegin() noexcept;
// One past the last entry; a search that ends here found no such name.
const Builtin* builtinsEnd() noexcept;

} // namespace qov::equation::ops
