/*
 * Evaluates the equations held in a tree of nodes and stores each result in the record that the
 * tree mirrors. Nodes keep no address of that record: evaluation starts from a pointer given at
 * the root, and each accessor derives its target from its parent's. Evaluation leaves the tree
 * unchanged, so one tree serves many records; setting equations, pruning and removing children do
 * change it.
 */
#include "core/meta/FetchNode.h"

#include "core/equation/Equation.h"
#include "core/meta/Errors.h"
#include "core/meta/Numbers.h"
#include "core/units/Quantity.h"

#include <algorithm>
#include <utility>

namespace qov::meta {

// Defined here so that the header needs no Equation definition; the source text is kept beside the
// parsed form for setValue and error messages.
struct FetchNode::EquationHolder {
    explicit EquationHolder(std::string_view source) : equation(source), text(source) {}

    Equation equation;
    std::string text;
};

namespace {

/// "'a' -> 1 mm, 'b' -> true": the inputs that the equation names and that are present, in
/// the inputs' key order.
std::string inputList(const Equation& equation, const Inputs& inputs) {
    auto names = equation.inputs();
    std::sort(names.begin(), names.end());
    std::string text;
    for (const auto& name : names) {
        const auto it = inputs.find(name);
        if (it == inputs.end()) {
            // An absent input may be the very cause of the error being reported, so it is skipped
            // instead of raising another.
            continue;
        }
        if (!text.empty()) {
            text.append(", ");
        }
        text.append("'").append(name).append("' -> ").append(valueToText(it->second));
    }
    return text;
}

} // namespace

FetchNode::FetchNode(Accessor accessor_) : accessor(std::move(accessor_)) {}

FetchNode::~FetchNode() = default;

void FetchNode::prepareTarget(void*) const {}

void FetchNode::setEquation(const boost::optional<UnitType>& units, const std::string& text) {
    // Parsing can throw, so it comes before either member changes and the units never end up
    // paired with another equation.
    auto holder = std::make_unique<EquationHolder>(text);
    forcedUnits = units;
    equation = std::move(holder);
}

void FetchNode::evaluate(void* parentTarget, const Inputs& inputs) const {
    void* target = accessor(parentTarget);
    // Must precede the children, whose accessors start from this target.
    prepareTarget(target);
    for (const auto& child : children) {
        child->evaluate(target, inputs);
    }
    if (!equation) {
        return;
    }
    // Only the node's own equation is inside the try, so a child's error passes up without gaining
    // a second suffix.
    try {
        setValue(target, equation->equation.evaluate(inputs), equation->text);
    } catch (const std::runtime_error& error) {
        throw makeRuntimeError(error.what(), " when evaluating equation '", equation->text,
                               "' with inputs: ", inputList(equation->equation, inputs));
    }
}

bool FetchNode::canEvaluate(const Inputs& inputs) const {
    if (equation && !equation->equation.hasInputs(inputs)) {
        return false;
    }
    return std::all_of(children.begin(), children.end(),
                       [&inputs](const auto& child) { return child->canEvaluate(inputs); });
}

void FetchNode::collectInputs(std::vector<std::string>& names) const {
    if (equation) {
        equation->equation.inputs(names);
    }
    for (const auto& child : children) {
        child->collectInputs(names);
    }
}

void FetchNode::prune() {
    // Whole subtrees are tested first: a child without an equation stays if one of its descendants
    // has one, and its own barren branches go in the recursion below.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const auto& child) { return child->hasNoEquations(); }),
                   children.end());
    for (const auto& child : children) {
        child->prune();
    }
}

bool FetchNode::hasNoEquations() const {
    return !equation && std::all_of(children.begin(), children.end(),
                                    [](const auto& child) { return child->hasNoEquations(); });
}

const std::string* FetchNode::equationText() const noexcept {
    // Points into the holder, so it is valid only until the equation is replaced or the node
    // destroyed.
    return equation ? &equation->text : nullptr;
}

FetchNode* FetchNode::childByIndex(std::size_t value) const noexcept {
    for (const auto& child : children) {
        // An unset index matches nothing, not even 0.
        if (child->index && *child->index == value) {
            return child.get();
        }
    }
    return nullptr;
}

FetchNode* FetchNode::childByKey(const std::string& value) const noexcept {
    for (const auto& child : children) {
        if (child->key == value) {
            return child.get();
        }
    }
    return nullptr;
}

void FetchNode::removeChildrenByKey(const std::string& value) {
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&value](const auto& child) { return child->key == value; }),
                   children.end());
}

void throwNonNumerical(const equation::Value& value) {
    throw std::runtime_error("Attempting to set non-numerical value to " + valueToText(value));
}

std::string valueToText(const equation::Value& value) {
    // The cases follow the order of the variant's alternatives; reordering those would make
    // std::get throw.
    switch (value.index()) {
    case 0:
        return std::get<std::string>(value);
    case 1: {
        const auto& quantity = std::get<Quantity>(value);
        return formatNumber(quantity.value, quantity.unit);
    }
    default:
        return std::get<bool>(value) ? "true" : "false";
    }
}

} // namespace qov::meta
