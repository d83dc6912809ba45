#pragma once

#include "core/equation/ValueVariants.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov {

namespace equation {
template <class Name>
struct BasicNode;
struct Term;
} // namespace equation

/// The equation language over QString text and names: the same trees, operators, units
/// and messages as Equation. Code units above 255 are never operators; trimming removes
/// Unicode white space; literals read through parseValueQ.
class EquationQ {
public:
    using Value = equation::Value;
    using Lookup = equation::Lookup;
    using Term = equation::Term;
    using Node = equation::BasicNode<QString>;
    using Inputs = std::map<QString, Value>;
    using LookupFunction = std::function<Lookup(const QString&)>;
    using PresenceFunction = std::function<bool(const QString&)>;

    explicit EquationQ(const QString& text);
    explicit EquationQ(QStringView text);
    EquationQ(EquationQ&&) noexcept;
    EquationQ& operator=(EquationQ&&) noexcept;
    ~EquationQ();

    /// Replaces the expression; on any error the previous one stays.
    EquationQ& operator=(const QString& text);
    EquationQ& operator=(QStringView text);

    /// Referenced names, depth first, each once.
    std::vector<QString> inputs() const;

    Value evaluate(const Inputs& inputs) const;
    Value evaluate(const LookupFunction& lookup) const;

    bool hasInputs(const Inputs& inputs) const;
    bool hasInputs(const PresenceFunction& isPresent) const;
    bool canEvaluate(const Inputs& inputs) const;
    bool canEvaluate(const PresenceFunction& isPresent) const;

private:
    const Node& tree() const;

    std::unique_ptr<Node> root;
};

} // namespace qov
