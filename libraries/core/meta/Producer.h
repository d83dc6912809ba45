#pragma once

#include "core/meta/Walker.h"

#include <memory>

namespace qov::meta {

/// A decoded record and the pruned tree of its equations. `produce` turns it into a record
/// for given inputs; the producer itself never changes, so one may be shared between threads.
template <class T>
struct Producer {
    /// Fields that hold equations keep their defaults here.
    T value;
    std::unique_ptr<Walker<T>> tree;

    /// A copy of `value` with every equation evaluated and stored, converted to its field's
    /// unit and range-checked.
    T produce(const Inputs& inputs) const {
        T copy = value;
        if (tree) {
            tree->evaluate(&copy, inputs);
        }
        return copy;
    }
};

/// The root walker of a T: its accessor returns its argument.
template <class T>
std::unique_ptr<Walker<T>> makeRootWalker() {
    return std::make_unique<Walker<T>>([](void* target) { return target; });
}

} // namespace qov::meta
