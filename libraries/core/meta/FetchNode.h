#pragma once

#include "core/enums/types/UnitsEnums.h"
#include "core/equation/ValueVariants.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov::meta {

using Inputs = equation::Inputs;

/// One node of a walker tree: a record field, vector element, map entry or optional value
/// that was read. A field written as an equation keeps the equation here while the field
/// itself keeps its default; evaluation later stores each result into a copy of the record.
/// A pruned tree is shared read-only between threads.
class FetchNode {
public:
    /// Maps the address of the parent's target to the address of this node's target.
    using Accessor = std::function<void*(void*)>;
    struct EquationHolder;

    explicit FetchNode(Accessor accessor);
    virtual ~FetchNode();
    FetchNode(const FetchNode&) = delete;
    FetchNode& operator=(const FetchNode&) = delete;

    /// Stores an equation result into the target; refused by walkers that take no values.
    virtual void setValue(void* target, const equation::Value& value,
                          const std::string& text) const = 0;
    /// Runs on every visited node before its children are evaluated.
    virtual void prepareTarget(void* target) const;
    void prepare(void* target) const { prepareTarget(target); }

    /// Parses the text and replaces the node's equation; a syntax error leaves the earlier one.
    void setEquation(const boost::optional<UnitType>& units, const std::string& text);

    /// Evaluates the subtree: children first, then the node's own equation. Errors other than
    /// those of children gain " when evaluating equation '<text>' with inputs: ...".
    void evaluate(void* parentTarget, const Inputs& inputs) const;
    bool canEvaluate(const Inputs& inputs) const;
    /// Appends every input name of the subtree's equations that the list does not hold yet.
    void collectInputs(std::vector<std::string>& names) const;

    /// Drops every branch that leads to no equation; the node itself stays.
    void prune();
    bool hasNoEquations() const;
    bool hasEquation() const noexcept { return equation != nullptr; }
    const std::string* equationText() const noexcept;

    FetchNode* childByIndex(std::size_t index) const noexcept;
    FetchNode* childByKey(const std::string& key) const noexcept;
    /// Drops the children with this key (a map entry read again replaces its earlier node).
    void removeChildrenByKey(const std::string& key);

    void setIndex(std::size_t value) noexcept { index = value; }
    void setKey(std::string value) { key = std::move(value); }

    std::vector<std::unique_ptr<FetchNode>> children;
    boost::optional<UnitType> forcedUnits;
    std::unique_ptr<EquationHolder> equation;
    Accessor accessor;
    boost::optional<std::size_t> index;
    std::string key;
};

/// "Attempting to set non-numerical value to " + the value's text.
[[noreturn]] void throwNonNumerical(const equation::Value& value);

/// A value as text: a text unchanged, a quantity as "%.17g" and its unit, a flag as
/// "true" or "false".
std::string valueToText(const equation::Value& value);

} // namespace qov::meta
