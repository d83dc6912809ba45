/*
 * Adapts the shared equation tree to QString text. Utf16Traits supplies the character type, the
 * name type and the reading of literals, and the tree template does the parsing, folding and
 * evaluation. Constructors and text assignments build a tree into root; the const methods reach it
 * through tree(), which refuses a moved-from object. Inputs come either from a map or from a
 * callback, and both are turned into a small function from name to value or presence.
 */
#include "core/equationq/EquationQ.h"

#include "core/equation/detail/Tree.h"
#include "core/equationq/ValueQ.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace qov {

namespace {

// Wraps the same memory without copying, so the result is valid only as long as the viewed text.
QStringView qview(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size()));
}

struct Utf16Traits {
    using Char = char16_t;
    using Name = QString;

    static bool isSpace(char16_t c) { return QChar(c).isSpace(); }
    static QString name(std::u16string_view text) { return qview(text).toString(); }
    static std::string utf8(std::u16string_view text) { return qview(text).toUtf8().toStdString(); }
    static std::string utf8(const QString& name) { return name.toStdString(); }
    static EquationQ::Value literal(std::u16string_view text) {
        // The Greek letter has to be caught here: parseValueQ knows just the word, and without a
        // digit the letter would come back as text.
        if (qview(text) == QLatin1String("pi") || qview(text) == QStringView(u"\u03C0")) {
            return Quantity(M_PI);
        }
        return parseValueQ(qview(text));
    }
};

using Tree = equation::detail::Tree<Utf16Traits>;

std::u16string_view utf16(QStringView text) {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

Tree::Presence presence(const EquationQ::Node& root, const EquationQ::Inputs& inputs) {
    Tree::Presence result;
    // Presence depends on the name alone; the stored value is not looked at.
    Tree::count(
        root, [&inputs](const QString& name) { return inputs.count(name) != 0; }, result);
    return result;
}

Tree::Presence presence(const EquationQ::Node& root, const EquationQ::PresenceFunction& isPresent) {
    Tree::Presence result;
    Tree::count(root, isPresent, result);
    return result;
}

} // namespace

EquationQ::EquationQ(const QString& text) : EquationQ(QStringView(text)) {}
EquationQ::EquationQ(QStringView text) : root(Tree::build(utf16(text))) {}
EquationQ::EquationQ(EquationQ&&) noexcept = default;
EquationQ& EquationQ::operator=(EquationQ&&) noexcept = default;
// Defined here, where the node type is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
EquationQ::~EquationQ() = default;

EquationQ& EquationQ::operator=(const QString& text) {
    return *this = QStringView(text);
}

EquationQ& EquationQ::operator=(QStringView text) {
    // The new tree is finished before root is touched, so an exception from build leaves the old
    // one in place. This also gives a moved-from object an expression again.
    root = Tree::build(utf16(text));
    return *this;
}

const EquationQ::Node& EquationQ::tree() const {
    if (!root) {
        throw std::logic_error("Equation without an expression (moved from)");
    }
    return *root;
}

std::vector<QString> EquationQ::inputs() const {
    std::vector<QString> names;
    Tree::collect(tree(), names);
    return names;
}

EquationQ::Value EquationQ::evaluate(const Inputs& inputs) const {
    const auto resolve = [&inputs](const QString& name) -> const Value* {
        const auto it = inputs.find(name);
        // Points into the caller's map, which must stay unchanged during the evaluation; null
        // stands for a missing name.
        return it == inputs.end() ? nullptr : &it->second;
    };
    return equation::detail::toValue(Tree::evaluate(tree(), resolve));
}

EquationQ::Value EquationQ::evaluate(const LookupFunction& lookup) const {
    const auto resolve = [&lookup](const QString& name) { return lookup(name); };
    return equation::detail::toValue(Tree::evaluate(tree(), resolve));
}

bool EquationQ::hasInputs(const Inputs& inputs) const {
    return presence(tree(), inputs).hasInputs();
}
bool EquationQ::hasInputs(const PresenceFunction& isPresent) const {
    return presence(tree(), isPresent).hasInputs();
}
bool EquationQ::canEvaluate(const Inputs& inputs) const {
    return presence(tree(), inputs).canEvaluate();
}
bool EquationQ::canEvaluate(const PresenceFunction& isPresent) const {
    return presence(tree(), isPresent).canEvaluate();
}

} // namespace qov
