/*
 * Turns equation text into a tree of nodes and computes values from it. Building splits the text
 * at its loosest operator outside parentheses, recurses into the parts, folds constant subtrees
 * into single values and then numbers the references. Evaluation walks the finished tree, asks a
 * resolver for each reference it meets and passes Terms from operator to operator. Those Terms may
 * view texts inside the tree or the caller's inputs, so both must outlive them. Evaluation with
 * Slots needs a tree from build, because the numbering step is what assigns the slots.
 */
#pragma once

// Parsing, folding, evaluation and queries of expression trees, shared by the equation
// classes over UTF-8 and UTF-16 text. `Traits` supplies:
//   Char, Name;
//   static bool isSpace(Char);
//   static Name name(std::basic_string_view<Char>);
//   static std::string utf8(std::basic_string_view<Char>);
//   static std::string utf8(const Name&);
//   static Value literal(std::basic_string_view<Char>);   // pi, flags, quantities, texts

#include "core/equation/EquationException.h"
#include "core/equation/Node.h"
#include "core/equation/Operations.h"
#include "core/equation/Term.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov::equation::detail {

/// A view of a Value as a term; texts are borrowed.
inline Term borrow(const Value& value) {
    // The cases follow the order of alternatives in Value: text, quantity, flag. Reordering Value
    // means changing this switch too.
    switch (value.index()) {
    case 0:
        return Term(std::in_place_type<std::string_view>, std::get<std::string>(value));
    case 1:
        return Term(std::get<Quantity>(value));
    default:
        return Term(std::get<bool>(value));
    }
}

/// What resolvers answer: a view of the caller's value (null when absent), or a looked-up
/// value that the term takes over.
inline bool isPresent(const Value* value) noexcept {
    return value != nullptr;
}
inline bool isPresent(const Lookup& lookup) noexcept {
    // Index 0 is std::monostate, the answer for an absent input.
    return lookup.index() != 0;
}
// Needs a value that is not null, so isPresent has to be asked first.
inline Term termOf(const Value* value) {
    return borrow(*value);
}
// Needs a present Lookup: std::monostate would land in the default case, where std::get<bool>
// throws std::bad_variant_access.
inline Term termOf(Lookup&& lookup) {
    switch (lookup.index()) {
    case 1:
        // The text would die with the Lookup, so the Term takes it over instead of viewing it.
        return Term(std::in_place_type<std::string>, std::move(std::get<std::string>(lookup)));
    case 2:
        return Term(std::get<Quantity>(lookup));
    default:
        return Term(std::in_place_type<bool>, std::get<bool>(lookup));
    }
}

// The cases follow TermVariant: compound, viewed text, quantity, flag, owned text. A viewed text
// is copied, so the Value no longer depends on the tree or the inputs, and a compound becomes a
// plain Quantity.
inline Value toValue(Term&& term) {
    switch (term.index()) {
    case 0:
        return Quantity::fromCompound(std::get<units::CompoundUnit>(term));
    case 1:
        return std::string(std::get<std::string_view>(term));
    case 2:
        return std::get<Quantity>(term);
    case 3:
        return std::get<bool>(term);
    default:
        return std::move(std::get<std::string>(term));
    }
}

// Has no state of its own: the functions are static, and a tree is just its root node, which owns
// its children.
template <class Traits>
class Tree {
public:
    using Char = typename Traits::Char;
    using View = std::basic_string_view<Char>;
    using Name = typename Traits::Name;
    using Node = BasicNode<Name>;
    using Kind = typename Node::Kind;

    /// Parses, folds and numbers the references; throws on a syntax error or a folding error.
    static std::unique_ptr<Node> build(View text) {
        std::unique_ptr<Node> root = parse(text);
        // Folding first leaves number a smaller tree to walk. No reference gets lost, since a
        // subtree that holds one is not constant.
        fold(*root);
        std::vector<Name> names;
        number(*root, names);
        return root;
    }

    /// Values by reference slot (see `BasicNode::slot`), null when absent: evaluation then
    /// finds an input without comparing names.
    struct Slots {
        // Needs one entry for each distinct name, in the order that collect gives: "{c} ? {x} +
        // {x} : {y}" takes three, for c, x and y.
        const Value* const* values;
    };

    // Gives the tree as written: "1 + 2" stays an Infix node with two Constant children, and no
    // slot is assigned.
    static std::unique_ptr<Node> parse(View text) {
        auto node = std::make_unique<Node>();
        parseInto(*node, text);
        return node;
    }

    // Replaces each largest constant subtree by its value. In "{a} + (1 + 2)" the root stays an
    // Infix node and its right child becomes the constant 3. Operator errors escape from here, so
    // a bad constant branch under a condition with a reference fails at build time even if it
    // would never be taken. When the whole conditional is constant, only the branch taken is
    // computed.
    static void fold(Node& node) {
        if (!isConstant(node)) {
            for (auto& child : node.children) {
                fold(*child);
            }
            return;
        }
        if (node.kind == Kind::Constant) {
            return;
        }
        // A constant subtree holds no reference, so this resolver is not called; it only gives
        // evaluate a type to work with.
        const auto never = [](const Name&) -> const Value* { return nullptr; };
        // The value is complete before the children, whose texts it may view, go away.
        Value value = toValue(evaluate(node, never));
        node.constant = std::move(value);
        node.kind = Kind::Constant;
        node.children.clear();
        node.unary = nullptr;
        node.infix = nullptr;
    }

    /// `resolve(name)` answers a `const Value*` (null when absent) or a Lookup.
    template <class Resolve>
    static Term evaluate(const Node& node, const Resolve& resolve) {
        // A Conditional computes just the branch it takes, so references in the other may be
        // absent. An Infix node computes both sides before its operator runs, and this includes &&
        // and ||.
        switch (node.kind) {
        case Kind::Reference: {
            auto found = find(resolve, node);
            if (!isPresent(found)) {
                throw units::EquationException("Input '" + Traits::utf8(node.name) +
                                               "' is missing");
            }
            return termOf(std::move(found));
        }
        case Kind::DefaultedReference: {
            auto found = find(resolve, node);
            if (!isPresent(found)) {
                // The default was read while parsing, so a text default is a view into this node.
                return borrow(node.constant);
            }
            return termOf(std::move(found));
        }
        case Kind::Constant:
            return borrow(node.constant);
        case Kind::Unary:
            return node.unary(operand(*node.children[0], resolve));
        case Kind::Infix: {
            // A named left operand fixes the order, which C++ leaves open for the arguments of one
            // call. With both inputs of "{b} + {a}" absent, the error then names b.
            Term left = operand(*node.children[0], resolve);
            return node.infix(std::move(left), operand(*node.children[1], resolve));
        }
        case Kind::Conditional: {
            const Term condition = operand(*node.children[0], resolve);
            const bool* flag = std::get_if<bool>(&condition);
            // A flag is read directly; asFlag is left to throw the error for the other kinds.
            return (flag ? *flag : asFlag(condition)) ? operand(*node.children[1], resolve)
                                                      : operand(*node.children[2], resolve);
        }
        }
        // Each case above returns or throws, so only a kind outside them gets here.
        throw units::EquationException("Unknown node type: " +
                                       std::to_string(static_cast<std::int32_t>(node.kind)));
    }

    /// A child's term: constants, and inputs found by position, are read here without a
    /// call; everything else (and every error) goes through evaluate.
    template <class Resolve>
    static Term operand(const Node& node, const Resolve& resolve) {
        if (node.kind == Kind::Constant) {
            return borrow(node.constant);
        }
        if constexpr (std::is_same_v<Resolve, Slots>) {
            if (node.kind == Kind::Reference) {
                // An absent input is not reported here: control falls through to evaluate, which
                // finds the null again and throws the message with the name.
                if (const Value* found = find(resolve, node)) {
                    return borrow(*found);
                }
            }
        }
        return evaluate(node, resolve);
    }

    // Tallies for a whole tree, by occurrence and not by name: "{a} + {a}" with a present gives
    // total 2 and present 2.
    struct Presence {
        int total = 0;
        int absentReferences = 0;
        int present = 0;

        // An equation without references counts as having its inputs. Otherwise no plain reference
        // may be absent and at least one input must be there: "{a?1} + {b?2}" with nothing given
        // has total 2 and present 0, so this is false although canEvaluate is true.
        bool hasInputs() const { return total == 0 || (absentReferences == 0 && present > 0); }
        // Stricter than evaluation itself, since both branches of a conditional are counted: "{c}
        // ? {x} : {y}" without y gives false even if c would choose x.
        bool canEvaluate() const { return absentReferences == 0; }
    };

    // Adds to the tallies without clearing them, so the caller starts with a fresh Presence. An
    // absent name blocks evaluation only for a plain Reference, as a DefaultedReference brings its
    // own value.
    template <class IsPresent>
    static void count(const Node& node, const IsPresent& isPresent, Presence& presence) {
        if (node.kind == Kind::Reference || node.kind == Kind::DefaultedReference) {
            ++presence.total;
            if (isPresent(node.name)) {
                ++presence.present;
            } else if (node.kind == Kind::Reference) {
                ++presence.absentReferences;
            }
        }
        for (const auto& child : node.children) {
            count(*child, isPresent, presence);
        }
    }

    /// Appends the names of references, depth first, each once.
    static void collect(const Node& node, std::vector<Name>& names) {
        if (node.kind == Kind::Reference || node.kind == Kind::DefaultedReference) {
            // Names keep the order in which they are first met. number must walk the tree in the
            // same way, or slots would point at the wrong inputs.
            if (std::find(names.begin(), names.end(), node.name) == names.end()) {
                names.push_back(node.name);
            }
        }
        for (const auto& child : node.children) {
            collect(*child, names);
        }
    }

private:
    // npos is the largest std::size_t, so std::min in scanOperator lets any real position win over
    // it.
    static constexpr std::size_t none = View::npos;

    // Function resolvers are asked by name. For Slots, overload resolution prefers the plain
    // function below, which indexes an array instead.
    template <class Resolve>
    static auto find(const Resolve& resolve, const Node& node) {
        return resolve(node.name);
    }
    static const Value* find(const Slots& slots, const Node& node) {
        return slots.values[node.slot];
    }

    /// Gives each reference the position of its name in `collect`'s order.
    static void number(Node& node, std::vector<Name>& names) {
        if (node.kind == Kind::Reference || node.kind == Kind::DefaultedReference) {
            const auto it = std::find(names.begin(), names.end(), node.name);
            // Computed before push_back, which may invalidate the iterator. For a new name, it
            // equals end(), so the slot is the current size, the very place the name is about to
            // take.
            node.slot = static_cast<std::int32_t>(it - names.begin());
            if (it == names.end()) {
                names.push_back(node.name);
            }
        }
        for (auto& child : node.children) {
            number(*child, names);
        }
    }

    // Positions in the trimmed text of what stands outside parentheses and braces, or none.
    // Keeping the last operator of each binary level makes that level group from the left: "9 - 3
    // - 2" splits at the second minus into "9 - 3" and "2", giving 4. Powers group the same way,
    // so "2 ^ 3 ^ 2" is 8 ^ 2.
    struct Scan {
        int depth = 0;
        std::size_t lastOuterOpen = none;
        std::size_t firstNot = none;
        std::size_t lastOr = none;
        std::size_t lastAnd = none;
        std::size_t lastEquality = none;
        std::size_t lastRelational = none;
        std::size_t lastAdditive = none;
        std::size_t lastMultiplicative = none;
        std::size_t lastPower = none;
        std::size_t firstQuestion = none;
        std::size_t firstColon = none;
    };

    static bool isConstant(const Node& node) {
        switch (node.kind) {
        case Kind::Constant:
            return true;
        case Kind::Unary:
        case Kind::Infix:
        case Kind::Conditional:
            return std::all_of(node.children.begin(), node.children.end(),
                               [](const auto& child) { return isConstant(*child); });
        // Both kinds of reference land here: "{a?1}" is not constant despite its default, as an
        // input may replace it.
        default:
            return false;
        }
    }

    // Returns a part of the same storage, not a copy; scan relies on this when it subtracts the
    // two data pointers.
    static View trim(View text) {
        while (!text.empty() && Traits::isSpace(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && Traits::isSpace(text.back())) {
            text.remove_suffix(1);
        }
        return text;
    }

    /// "(...)" whose inner running depth never drops below zero.
    static bool enclosed(View text) {
        // The outer pair must belong together. "(1) + (2)" starts and ends like a pair, but the
        // first inner ")" brings the depth to -1, so nothing is stripped. An inner "(" left open
        // still passes and is reported by scan later.
        if (text.size() < 2 || text.front() != Char('(') || text.back() != Char(')')) {
            return false;
        }
        int depth = 0;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == Char('(')) {
                ++depth;
            } else if (text[i] == Char(')') && --depth < 0) {
                return false;
            }
        }
        return true;
    }

    // Compares character by character, so one table of char names serves every Char type. The
    // final test rejects longer text: "cosh" against "cos" stops with i = 3 while the size is 4.
    static bool equalsAscii(View text, const char* ascii) {
        std::size_t i = 0;
        for (; ascii[i] != '\0'; ++i) {
            if (i >= text.size() || text[i] != Char(ascii[i])) {
                return false;
            }
        }
        return i == text.size();
    }

    [[noreturn]] static void fail(const char* message, View text) {
        throw units::EquationException(message + Traits::utf8(text));
    }

    static bool followedBy(View text, std::size_t i, char c) {
        return i + 1 < text.size() && text[i + 1] == Char(c);
    }

    // Finds the operators in one pass and checks that parentheses balance. Positions refer to
    // trimmed, while messages quote text from its untrimmed start, hence the offset: " 1)" has
    // offset 1 and fails at i = 1, which quotes 1 + 1 + 1 = 3 characters.
    static Scan scan(View text, View trimmed) {
        Scan s;
        const auto offset = static_cast<std::size_t>(trimmed.data() - text.data());
        for (std::size_t i = 0; i < trimmed.size(); ++i) {
            const Char c = trimmed[i];
            if (c == Char('(')) {
                // Only a parenthesis opened at depth 0 is recorded, so nested ones do not hide the
                // one that starts a call's argument.
                if (s.depth++ == 0) {
                    s.lastOuterOpen = i;
                }
            } else if (c == Char(')')) {
                if (s.depth == 0) {
                    fail("Mismatched parentheses found in: ", text.substr(0, offset + i + 1));
                }
                --s.depth;
            } else if (c == Char('{')) {
                // What stands in braces is skipped whole, so a name or default may contain
                // operator signs or parentheses, as in "{a?-5cm}". Braces do not nest: the first
                // "}" closes.
                const std::size_t close = trimmed.find(Char('}'), i + 1);
                if (close == none) {
                    fail("Variable reference missing closing brace at: ", trimmed);
                }
                i = close;
            } else if (s.depth == 0) {
                scanOperator(trimmed, i, s);
            }
        }
        if (s.depth != 0) {
            fail("Mismatched parentheses found in: ", text.substr(0, offset + trimmed.size()));
        }
        return s;
    }

    // Takes i by reference: for a two-character operator the first position is recorded and i
    // moves to the second, so the loop in scan steps past both. Otherwise the "=" of "<=" would be
    // read as a badly written "==".
    static void scanOperator(View text, std::size_t& i, Scan& s) {
        switch (static_cast<char32_t>(text[i])) {
        case U'!':
            if (followedBy(text, i, '=')) {
                s.lastEquality = i++;
            } else if (s.firstNot == none) {
                s.firstNot = i;
            }
            break;
        case U'&':
            if (!followedBy(text, i, '&')) {
                fail("Boolean AND not written in the C++ style (&&): ", text.substr(i));
            }
            s.lastAnd = i++;
            break;
        case U'|':
            if (!followedBy(text, i, '|')) {
                fail("Boolean OR not written in the C++ style (||): ", text.substr(i));
            }
            s.lastOr = i++;
            break;
        case U'=':
            if (!followedBy(text, i, '=')) {
                fail("Boolean EQUAL not written in the C++ style (==): ", text.substr(i));
            }
            s.lastEquality = i++;
            break;
        case U'<':
        case U'>':
            // Only the position is kept; parseInto looks at the next character again to tell "<"
            // from "<=".
            s.lastRelational = followedBy(text, i, '=') ? i++ : i;
            break;
        case U'+':
        case U'-':
            // Signs and binary operators are not told apart here. "1e-3" therefore splits at the
            // minus into "1e" and "3", and a negative right operand needs parentheses: "2 ^ (-2)".
            s.lastAdditive = i;
            break;
        case U'*':
        case U'/':
            s.lastMultiplicative = i;
            break;
        case U'^':
            s.lastPower = i;
            break;
        case U'?':
            // Taking the first "?" and the first ":" lets conditionals chain on the right: "a ? b
            // : c ? d : e" has "c ? d : e" as its last part. One nested in the middle part needs
            // parentheses.
            s.firstQuestion = std::min(s.firstQuestion, i);
            break;
        case U':':
            s.firstColon = std::min(s.firstColon, i);
            break;
        default:
            break;
        }
    }

    // at and width cut the operator out of both sides. The left child must be added first, because
    // evaluate finds the operands by index.
    static void makeInfix(Node& node, InfixOperation operation, View text, std::size_t at,
                          std::size_t width) {
        node.kind = Kind::Infix;
        node.infix = operation;
        addChild(node, text.substr(0, at));
        addChild(node, text.substr(at + width));
    }

    static void makeUnary(Node& node, UnaryOperation operation, View operand) {
        node.kind = Kind::Unary;
        node.unary = operation;
        addChild(node, operand);
    }

    // The child belongs to its parent before it is parsed, so an exception further down frees the
    // whole unfinished tree through the root's unique_ptr.
    static void addChild(Node& node, View text) {
        node.children.push_back(std::make_unique<Node>());
        parseInto(*node.children.back(), text);
    }

    // The tests below run from the loosest operator to the tightest, and their order is the
    // precedence. For "1 + 2 * 3" the additive test comes first, so the split is at "+" and "2 *
    // 3" stays together as the right child. Moving a branch changes what equations mean.
    static void parseInto(Node& node, View text) {
        View t = trim(text);
        // Trimming between the layers lets "( (1) )" be peeled twice.
        while (enclosed(t)) {
            t = trim(t.substr(1, t.size() - 2));
        }
        // This is also where a missing operand shows up: "1 +" hands an empty right side to its
        // child.
        if (t.empty()) {
            fail("Empty equation node encountered starting at: ", text);
        }
        const Scan s = scan(text, t);

        if (s.firstQuestion != none || s.firstColon != none) {
            if (s.firstQuestion == none || s.firstColon == none) {
                fail("Incomplete ternary operator: ", t);
            }
            if (s.firstColon < s.firstQuestion) {
                fail("Incorrectly ordered ternary operator: ", t);
            }
            node.kind = Kind::Conditional;
            addChild(node, t.substr(0, s.firstQuestion));
            addChild(node, t.substr(s.firstQuestion + 1, s.firstColon - s.firstQuestion - 1));
            addChild(node, t.substr(s.firstColon + 1));
        } else if (s.lastOr != none) {
            makeInfix(node, &ops::logicalOr, t, s.lastOr, 2);
        } else if (s.lastAnd != none) {
            makeInfix(node, &ops::logicalAnd, t, s.lastAnd, 2);
        } else if (s.lastEquality != none) {
            makeInfix(node, t[s.lastEquality] == Char('!') ? &ops::notEqual : &ops::equal, t,
                      s.lastEquality, 2);
        } else if (s.lastRelational != none) {
            const bool orEqual = followedBy(t, s.lastRelational, '=');
            const bool isLess = t[s.lastRelational] == Char('<');
            const InfixOperation operation = isLess
                                                 ? (orEqual ? &ops::lessOrEqual : &ops::less)
                                                 : (orEqual ? &ops::greaterOrEqual : &ops::greater);
            makeInfix(node, operation, t, s.lastRelational, orEqual ? 2 : 1);
        } else if (s.lastAdditive != none) {
            // A minus is a negation only when it leads and no other additive sign follows at this
            // level. It then covers all the rest, so "-2 ^ 2" is -(2 ^ 2). A leading "+" becomes
            // an infix node whose empty left side is an error.
            if (s.lastAdditive == 0 && t[0] == Char('-')) {
                makeUnary(node, &ops::negate, t.substr(1));
            } else {
                makeInfix(node, t[s.lastAdditive] == Char('+') ? &ops::add : &ops::subtract, t,
                          s.lastAdditive, 1);
            }
        } else if (s.lastMultiplicative != none) {
            makeInfix(node, t[s.lastMultiplicative] == Char('*') ? &ops::multiply : &ops::divide, t,
                      s.lastMultiplicative, 1);
        } else if (s.lastPower != none) {
            makeInfix(node, &ops::power, t, s.lastPower, 1);
        } else if (s.firstNot != none) {
            // "!" only ever starts its node: "!!{a}" nests, "x !{a}" is not an expression.
            if (s.firstNot != 0) {
                fail("Unexpected text before boolean NOT (!): ", t);
            }
            // Binary operators were ruled out above, so "!" covers just its own operand: "!{a} ==
            // {b}" compares the negated a with b.
            makeUnary(node, &ops::logicalNot, t.substr(1));
        } else if (s.lastOuterOpen != none) {
            // A call: for "abs(-3)" lastOuterOpen is 3, the name is the first 3 characters and the
            // argument is the 7 - 1 - 4 = 2 characters from position 4. The name is not trimmed,
            // so "abs (1)" names an unknown function.
            const View name = t.substr(0, s.lastOuterOpen);
            const auto* builtin =
                std::find_if(ops::builtinsBegin(), ops::builtinsEnd(),
                             [&](const ops::Builtin& b) { return equalsAscii(name, b.name); });
            if (builtin == ops::builtinsEnd()) {
                fail("Unknown builtin function: ", name);
            }
            makeUnary(node, builtin->operation,
                      t.substr(s.lastOuterOpen + 1, t.size() - 1 - (s.lastOuterOpen + 1)));
        } else if (t[0] == Char('{')) {
            // scan has already found a closing brace, so this rejects text that follows it, as in
            // "{a} b".
            if (t.size() < 2 || t.back() != Char('}')) {
                fail("Variable reference missing closing brace at: ", t);
            }
            const View reference = t.substr(1, t.size() - 2);
            // The first "?" ends the name; later ones belong to the default.
            const std::size_t question = reference.find(Char('?'));
            if (question == none) {
                node.kind = Kind::Reference;
                node.name = Traits::name(reference);
            } else {
                node.kind = Kind::DefaultedReference;
                node.name = Traits::name(reference.substr(0, question));
                // The default goes to Traits::literal whole, so it is a single literal and not
                // parsed as an expression.
                node.constant = Traits::literal(reference.substr(question + 1));
            }
        } else {
            node.kind = Kind::Constant;
            // What holds no operator, call or brace is a literal, so words such as curved are
            // texts without quotes.
            node.constant = Traits::literal(t);
        }
    }
};

} // namespace qov::equation::detail
