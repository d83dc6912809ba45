/*
 * Parses equation text into a tree once and then walks that tree to list its input names, to check
 * whether the given inputs suffice and to compute its value. The Tree template does the walking
 * and takes character handling, name type and literals from Utf8Traits. Overloads differ only in
 * how a name is resolved: through a map, a callback or a position. Every query passes through
 * tree(), which throws when the object has been moved from; assigning new text makes such an
 * object usable again.
 */
#include "core/equation/Equation.h"

#include "core/equation/ParseValue.h"
#include "core/equation/detail/Tree.h"

#include <cmath>
#include <stdexcept>

namespace qov {

namespace {

struct Utf8Traits {
    using Char = char;
    using Name = std::string;

    static bool isSpace(char c) {
        // A fixed ASCII set, independent of the locale and well defined for the negative char
        // values that UTF-8 bytes can have.
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    static std::string name(std::string_view text) { return std::string(text); }
    static std::string utf8(std::string_view text) { return std::string(text); }
    static const std::string& utf8(const std::string& name) { return name; }
    static Equation::Value literal(std::string_view text) {
        // The second spelling is the Greek letter pi in UTF-8. Both are caught before parseValue
        // sees the text.
        if (text == "pi" || text == "\xCF\x80") {
            return Quantity(M_PI);
        }
        return parameter::parseValue(text);
    }
};

using Tree = equation::detail::Tree<Utf8Traits>;

} // namespace

Equation::Equation(std::string_view text) : root(Tree::build(text)) {}
Equation::Equation(Equation&&) noexcept = default;
Equation& Equation::operator=(Equation&&) noexcept = default;
Equation::~Equation() = default;

Equation& Equation::operator=(std::string_view text) {
    // build runs to its end before root is assigned, so an exception from it leaves the old tree
    // in place.
    root = Tree::build(text);
    return *this;
}

namespace {

[[noreturn]] void throwMovedFrom() {
    throw std::logic_error("Equation without an expression (moved from)");
}

} // namespace

// Small, so that every evaluation inlines it.
inline const Equation::Node& Equation::tree() const {
    if (!root) {
        throwMovedFrom();
    }
    return *root;
}

std::vector<std::string> Equation::inputs() const {
    std::vector<std::string> names;
    inputs(names);
    return names;
}

void Equation::inputs(std::vector<std::string>& names) const {
    Tree::collect(tree(), names);
}

Equation::Value Equation::evaluate(const Inputs& inputs) const {
    // Inputs are viewed, not copied: evaluation allocates nothing for them.
    const auto resolve = [&inputs](const std::string& name) -> const Value* {
        // A missing name becomes a null pointer, not an exception at this point. The pointer
        // refers into the caller's map.
        const auto it = inputs.find(name);
        return it == inputs.end() ? nullptr : &it->second;
    };
    return equation::detail::toValue(Tree::evaluate(tree(), resolve));
}

Equation::Value Equation::evaluate(const LookupFunction& lookup) const {
    const auto resolve = [&lookup](const std::string& name) { return lookup(name); };
    return equation::detail::toValue(Tree::evaluate(tree(), resolve));
}

Equation::Value Equation::evaluateByPosition(const Value* const* values) const {
    // The order of values must be that of inputs() for this same expression, so it has to be
    // worked out again after new text is assigned.
    return equation::detail::toValue(Tree::evaluate(tree(), Tree::Slots{values}));
}

namespace {

Tree::Presence presence(const Equation::Node& root, const Equation::Inputs& inputs) {
    Tree::Presence result;
    // Only the presence of a name is asked for, so no value is read or evaluated.
    Tree::count(
        root, [&inputs](const std::string& name) { return inputs.count(name) != 0; }, result);
    return result;
}

Tree::Presence presence(const Equation::Node& root, const Equation::PresenceFunction& isPresent) {
    Tree::Presence result;
    Tree::count(root, isPresent, result);
    return result;
}

} // namespace

bool Equation::hasInputs(const Inputs& inputs) const {
    return presence(tree(), inputs).hasInputs();
}
bool Equation::hasInputs(const PresenceFunction& isPresent) const {
    return presence(tree(), isPresent).hasInputs();
}
bool Equation::canEvaluate(const Inputs& inputs) const {
    return presence(tree(), inputs).canEvaluate();
}
bool Equation::canEvaluate(const PresenceFunction& isPresent) const {
    return presence(tree(), isPresent).canEvaluate();
}

} // namespace qov
