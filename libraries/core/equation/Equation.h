#pragma once

#include "core/equation/ValueVariants.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qov {

namespace equation {
template <class Name>
struct BasicNode;
struct Term;
} // namespace equation

/// An expression over named inputs, e.g. "({enddepth} < 16cm) ? 12 : 20", parsed once
/// (constant parts folded) and evaluated many times. The source text is not kept.
class Equation {
public:
    using Value = equation::Value;
    using Lookup = equation::Lookup;
    using Term = equation::Term;
    using Node = equation::BasicNode<std::string>;
    using Inputs = std::map<std::string, Value>;
    using LookupFunction = std::function<Lookup(const std::string&)>;
    using PresenceFunction = std::function<bool(const std::string&)>;

    /// Throws units::EquationException on a syntax error; errors of constant parts
    /// (units, kinds, exponents) also leave here.
    explicit Equation(std::string_view text);
    Equation(Equation&&) noexcept;
    Equation& operator=(Equation&&) noexcept;
    ~Equation();

    /// Replaces the expression; on any error the previous one stays.
    Equation& operator=(std::string_view text);

    /// Referenced names, depth first, each once.
    std::vector<std::string> inputs() const;
    /// Appends the referenced names that `names` does not hold yet.
    void inputs(std::vector<std::string>& names) const;

    Value evaluate(const Inputs& inputs) const;
    /// `lookup` is called for every reference evaluated, each time it is met.
    Value evaluate(const LookupFunction& lookup) const;
    /// `values[i]` is the value of the i-th name of `inputs()`, null when absent; for callers
    /// that keep their inputs in place and evaluate often (no name is compared).
    Value evaluateByPosition(const Value* const* values) const;

    /// True without references, or when every reference without a default is present and
    /// at least one reference is.
    bool hasInputs(const Inputs& inputs) const;
    bool hasInputs(const PresenceFunction& isPresent) const;
    /// True when every reference without a default is present.
    bool canEvaluate(const Inputs& inputs) const;
    bool canEvaluate(const PresenceFunction& isPresent) const;

private:
    const Node& tree() const;

    std::unique_ptr<Node> root;
};

} // namespace qov
