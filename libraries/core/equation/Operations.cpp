/*
 * Implements the operators and built-in functions that evaluation applies to terms, where a term
 * holds a text, a flag, a plain quantity or a compound unit result. Operators first try a direct
 * path for two plain quantities and otherwise turn both sides into compound units, which carry
 * exponents for several units. The as... converters at the top are the shared gate: a term of an
 * unsuitable kind throws there. Operands arrive as rvalues and may be moved from, so an operator
 * must not read one after converting it.
 */
#include "core/equation/Operations.h"

#include "core/enums/Names.h"
#include "core/enums/types/ParameterEnums.h"
#include "core/equation/EquationException.h"
#include "core/units/Conversion.h"
#include "core/units/UnitTable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace qov::equation {

using units::CompoundUnit;

const std::string& kindName(const Term& term) {
    switch (kindOf(term)) {
    case TermKind::text:
        return enums::toString(parameter::Type::string);
    case TermKind::flag:
        return enums::toString(parameter::Type::boolean);
    // A compound result is also reported as a quantity, so messages do not tell the two numeric
    // kinds apart.
    default:
        return enums::toString(parameter::Type::quantity);
    }
}

bool asFlag(const Term& term) {
    if (const bool* flag = std::get_if<bool>(&term)) {
        return *flag;
    }
    throw std::runtime_error("Attempt to retrieve parameter 'equation' as type " +
                             enums::toString(parameter::Type::boolean) + " when type is " +
                             kindName(term));
}

Quantity asQuantity(const Term& term) {
    if (const auto* quantity = std::get_if<Quantity>(&term)) {
        return *quantity;
    }
    // A compound result is reduced to a single quantity; text and flags fall through to the throw.
    if (const auto* compound = std::get_if<CompoundUnit>(&term)) {
        return Quantity::fromCompound(*compound);
    }
    throw std::runtime_error("Attempt to retrieve parameter as quantity  when stored type is " +
                             kindName(term));
}

CompoundUnit asQuantityResult(Term&& term) {
    if (auto* compound = std::get_if<CompoundUnit>(&term)) {
        // Moves the compound out, so the caller's term must not be used afterwards.
        return std::move(*compound);
    }
    if (const auto* quantity = std::get_if<Quantity>(&term)) {
        return CompoundUnit(*quantity);
    }
    throw std::runtime_error(
        "Attempt to retrieve parameter as quantity result  when stored type is " + kindName(term));
}

namespace ops {

namespace {

const Quantity* quantityOf(const Term& term) {
    return std::get_if<Quantity>(&term);
}

int sign(double a, double b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

/// -1, 0 or 1 for the ordering operators; kinds order compound, text, quantity, flag.
int order(Term&& left, Term&& right) {
    const Quantity* a = quantityOf(left);
    const Quantity* b = quantityOf(right);
    // Two plain quantities are the common case and are compared without building compound units.
    if (a && b) {
        return a->compare(*b);
    }
    const TermKind leftKind = kindOf(left);
    const TermKind rightKind = kindOf(right);
    const bool leftCompound = leftKind == TermKind::compound;
    const bool rightCompound = rightKind == TermKind::compound;
    // A compound result against a plain quantity compares as compound units.
    if ((leftCompound && rightKind == TermKind::quantity) ||
        (rightCompound && leftKind == TermKind::quantity)) {
        return asQuantityResult(std::move(left)).compare(asQuantityResult(std::move(right)));
    }
    // Kinds that cannot be compared still get a fixed order instead of an error, following the
    // order of the TermKind values. A text is thus less than a flag whatever they contain.
    if (leftKind != rightKind) {
        return leftKind < rightKind ? -1 : 1;
    }
    switch (leftKind) {
    case TermKind::compound:
        return std::get<CompoundUnit>(left).compare(std::get<CompoundUnit>(right));
    case TermKind::text: {
        const int c = textOf(left).compare(textOf(right));
        // compare() may return any positive or negative number, so it is reduced to -1, 0 or 1.
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case TermKind::quantity:
        return std::get<Quantity>(left).compare(std::get<Quantity>(right));
    case TermKind::flag:
        // The flags convert to 0.0 and 1.0, so false orders before true.
        return sign(std::get<bool>(left), std::get<bool>(right));
    }
    return 0;
}

bool equalTerms(Term&& left, Term&& right) {
    const Quantity* a = quantityOf(left);
    const Quantity* b = quantityOf(right);
    if (a && b) {
        // Incompatible units are simply unequal.
        return *a == *b;
    }
    const TermKind leftKind = kindOf(left);
    const TermKind rightKind = kindOf(right);
    // A compound and a plain quantity count as comparable, since a computed value may equal a
    // written one. Other mixed kinds are unequal without an exception.
    const bool mixedCompound =
        (leftKind == TermKind::compound && rightKind == TermKind::quantity) ||
        (rightKind == TermKind::compound && leftKind == TermKind::quantity);
    if (leftKind != rightKind && !mixedCompound) {
        return false;
    }
    return order(std::move(left), std::move(right)) == 0;
}

std::string formatted(double x) {
    std::ostringstream out;
    // Keeps the decimal point in messages the same whatever global locale the program has set.
    out.imbue(std::locale::classic());
    out << x;
    return out.str();
}

/// Nearest integer, halves away from zero, saturated to 32 bits.
std::int32_t nearestInteger(double x) {
    // 2.5 becomes 3.0 and stays 3; -2.5 becomes -3.0 and stays -3.
    const double rounded = std::trunc(x > 0 ? x + 0.5 : x - 0.5);
    // The negated comparison is also true for NaN, which then gives 0. Both limits must be handled
    // before the cast, because converting an out-of-range double to an integer is undefined.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min())) {
        return std::isnan(rounded) ? 0 : std::numeric_limits<std::int32_t>::min();
    }
    if (rounded > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(rounded);
}

// Wraps a function on doubles into the signature shared by unary operations. The function is a
// template argument, so each built-in gets its own plain function pointer for the table.
template <double (*function)(double)>
Term builtin(Term&& argument) {
    const Quantity x = asQuantity(argument);
    // Applies to all built-ins, including abs and round: abs of a length throws rather than
    // keeping its unit.
    if (x.unit) {
        throw units::EquationException("Built-in function applied to value with units: " +
                                       units::unitText(*x.unit));
    }
    return Quantity(function(x.value));
}

double cosine(double x) {
    return std::cos(x);
}
double sine(double x) {
    return std::sin(x);
}
double exponential(double x) {
    return std::exp(x);
}
double logarithm(double x) {
    return std::log(x);
}
double rounded(double x) {
    // Halves go away from zero, so -2.5 gives -3.
    return std::round(x);
}
double absolute(double x) {
    return std::fabs(x);
}

// A constant with static storage, so pointers to its entries stay valid while the program runs. A
// new built-in needs only a double function and an entry here.
constexpr Builtin builtins[] = {
    {"cos", &builtin<cosine>},   {"sin", &builtin<sine>},      {"exp", &builtin<exponential>},
    {"ln", &builtin<logarithm>}, {"round", &builtin<rounded>}, {"abs", &builtin<absolute>},
};

} // namespace

const Builtin* builtinsBegin() noexcept {
    return std::begin(builtins);
}
const Builtin* builtinsEnd() noexcept {
    return std::end(builtins);
}

Term logicalNot(Term&& operand) {
    return Term(std::in_place_type<bool>, !asFlag(operand));
}

Term negate(Term&& operand) {
    if (const Quantity* q = quantityOf(operand)) {
        // A plain quantity keeps its unit and stays plain; only a compound takes the path below,
        // where text and flags throw.
        return Quantity(-q->value, q->unit);
    }
    CompoundUnit result = asQuantityResult(std::move(operand));
    result.factor = -result.factor;
    return result;
}

Term logicalOr(Term&& left, Term&& right) {
    // Both sides are converted before they are combined, so there is no short circuit: a right
    // side that is not a flag throws even when the left is true. The same holds for logicalAnd.
    const bool a = asFlag(left);
    const bool b = asFlag(right);
    return Term(std::in_place_type<bool>, a || b);
}

Term logicalAnd(Term&& left, Term&& right) {
    const bool a = asFlag(left);
    const bool b = asFlag(right);
    return Term(std::in_place_type<bool>, a && b);
}

Term equal(Term&& left, Term&& right) {
    return equalTerms(std::move(left), std::move(right));
}
Term notEqual(Term&& left, Term&& right) {
    return !equalTerms(std::move(left), std::move(right));
}
Term less(Term&& left, Term&& right) {
    return order(std::move(left), std::move(right)) < 0;
}
Term lessOrEqual(Term&& left, Term&& right) {
    return order(std::move(left), std::move(right)) <= 0;
}
Term greater(Term&& left, Term&& right) {
    return order(std::move(left), std::move(right)) > 0;
}
Term greaterOrEqual(Term&& left, Term&& right) {
    return order(std::move(left), std::move(right)) >= 0;
}

namespace {

// direction is 1 or -1 and multiplies the right side, so both operators share one body.
template <int direction>
Term addOrSubtract(Term&& left, Term&& right) {
    const Quantity* a = quantityOf(left);
    const Quantity* b = quantityOf(right);
    if (a && b) {
        // The right side is converted to the left unit, which the result keeps: 1 cm + 5 mm is 1 +
        // 1 * 0.5 = 1.5 cm.
        return Quantity(a->value + direction * b->valueIn(a->unit), a->unit);
    }
    CompoundUnit result = asQuantityResult(std::move(left));
    const CompoundUnit other = asQuantityResult(std::move(right));
    // Must come before the factors are combined, since a sum of factors means nothing when the
    // units differ.
    result.requireSameUnits(other);
    result.factor += direction * other.factor;
    return result;
}

} // namespace

Term add(Term&& left, Term&& right) {
    return addOrSubtract<1>(std::move(left), std::move(right));
}
Term subtract(Term&& left, Term&& right) {
    return addOrSubtract<-1>(std::move(left), std::move(right));
}

Term multiply(Term&& left, Term&& right) {
    const Quantity* a = quantityOf(left);
    const Quantity* b = quantityOf(right);
    // With at most one unit the product stays a plain quantity in that unit, as in 2 * 3 cm = 6
    // cm. Two units need a compound to hold both.
    if (a && b && !(a->unit && b->unit)) {
        return Quantity(a->value * b->value, a->unit ? a->unit : b->unit);
    }
    CompoundUnit result = asQuantityResult(std::move(left));
    result *= asQuantityResult(std::move(right));
    return result;
}

Term divide(Term&& left, Term&& right) {
    const Quantity* a = quantityOf(left);
    const Quantity* b = quantityOf(right);
    // A divisor without a unit leaves the left unit as it is, and 6 cm / 2 is 3 cm. Division by
    // zero is not caught here and follows floating-point rules, giving an infinity or NaN.
    if (a && b && !b->unit) {
        return Quantity(a->value / b->value, a->unit);
    }
    // The branch above has taken every divisor without a unit, so equal units here mean that both
    // are set and can be dereferenced.
    if (a && b && a->unit == b->unit) {
        // A ratio of two quantities in one unit: the units cancel. The same factor as the
        // general path below, without building and cancelling exponents.
        const double si = units::UnitTable::instance().siFactor(*a->unit);
        if (si != 0.0) {
            // With a factor of 0.01, 6 / 3 becomes 0.06 / 0.03 = 2. Scaling both sides keeps the
            // rounding in step with the general path; dividing the bare values could differ in the
            // last digits.
            return CompoundUnit({}, (a->value * si) / (b->value * si));
        }
    }
    CompoundUnit result = asQuantityResult(std::move(left));
    result /= asQuantityResult(std::move(right));
    return result;
}

Term power(Term&& base, Term&& exponent) {
    // The exponent is checked in full before the base is converted, so a bad exponent is reported
    // first when both are wrong.
    const Quantity x = asQuantity(exponent);
    if (x.unit) {
        throw units::EquationException("Exponent has units: " + units::unitText(*x.unit));
    }
    // The next check allows a difference of 1e-8, so 2.000000001 counts as 2 while 2.1 throws. An
    // infinite or very large exponent is saturated here, differs widely from n, and is therefore
    // reported as not an integer.
    const std::int32_t n = nearestInteger(x.value);
    // Written so that a NaN exponent fails here instead of passing as some integer.
    if (!(std::fabs(n - x.value) <= 1e-8)) {
        throw units::EquationException("Exponent is not an integer: " + formatted(x.value));
    }
    // Also bounds the loops below to six steps.
    if (n > 6 || n < -6) {
        throw units::EquationException("Exponent is too large: " + formatted(x.value));
    }
    const CompoundUnit factor = asQuantityResult(std::move(base));
    CompoundUnit result;
    // At most one of the two loops runs. For 3 the first multiplies three times; for -2 the second
    // divides at i = 0 and i = -1. For 0 neither runs and the default compound is returned
    // whatever the base was.
    for (int i = 0; i < n; ++i) {
        result *= factor;
    }
    for (int i = 0; i > n; --i) {
        result /= factor;
    }
    return result;
}

} // namespace ops
} // namespace qov::equation
