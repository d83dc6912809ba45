#pragma once

#include "core/units/CompoundUnit.h"
#include "core/units/Quantity.h"

#include <string>
#include <string_view>
#include <variant>

namespace qov::equation {

/// The logical kind of a term, in the order that orders terms of different kinds.
enum class TermKind { compound = 0, text = 1, quantity = 2, flag = 3 };

using TermVariant =
    std::variant<units::CompoundUnit, std::string_view, Quantity, bool, std::string>;

/// Operand and result of every operator. Texts are borrowed (a view into a constant of the
/// tree or into the caller's inputs) while evaluating, so evaluation copies no text; a text
/// that a lookup function hands over is owned.
struct Term : TermVariant {
    using TermVariant::TermVariant;
};

inline TermKind kindOf(const Term& term) noexcept {
    constexpr TermKind kinds[] = {TermKind::compound, TermKind::text, TermKind::quantity,
                                  TermKind::flag, TermKind::text};
    return kinds[term.index()];
}

/// The text of a text term.
inline std::string_view textOf(const Term& term) noexcept {
    if (const auto* owned = std::get_if<std::string>(&term)) {
        return *owned;
    }
    return *std::get_if<std::string_view>(&term);
}

/// The kind's name in messages: "quantity", "string" or "boolean".
const std::string& kindName(const Term& term);

/// The readings that operators use; each throws std::runtime_error for the wrong kind.
bool asFlag(const Term& term);
Quantity asQuantity(const Term& term);
units::CompoundUnit asQuantityResult(Term&& term);

using UnaryOperation = Term (*)(Term&&);
using InfixOperation = Term (*)(Term&&, Term&&);

} // namespace qov::equation
