#pragma once

// The walker classes: one node type per walked type T. Records create a child per field
// read, vectors per element, maps per entry and optionals one for their value.

#include "core/enums/Names.h"
#include "core/meta/FetchNode.h"
#include "core/meta/Numbers.h"
#include "core/meta/Record.h"
#include "core/meta/Traits.h"
#include "core/units/Quantity.h"

#include <boost/optional/optional.hpp>

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace YAML {
class Node;
} // namespace YAML

namespace qov::meta {

template <class T>
class Walker;

namespace detail {

/// The readings of an equation result; each fails with the evaluator's kind message.
const Quantity& quantityResult(const equation::Value& value);
bool flagResult(const equation::Value& value);
const std::string& textResult(const equation::Value& value);

/// A value stored into an empty optional: the evaluation skipped its preparation.
[[noreturn]] void throwNoTarget();

} // namespace detail

/// The walker of a value of type T: stores equation results of T's kind and runs `onSet`.
template <class T>
class StructWalker : public FetchNode {
public:
    using FetchNode::FetchNode;

    void setValue(void* target, const equation::Value& value,
                  const std::string& text) const override {
        if constexpr (std::is_same_v<T, bool>) {
            store(target, detail::flagResult(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            store(target, static_cast<T>(detail::quantityResult(value).valueIn(forcedUnits)));
        } else if constexpr (std::is_integral_v<T>) {
            store(target, numericCast<T>(detail::quantityResult(value).valueIn(forcedUnits)));
        } else if constexpr (std::is_same_v<T, std::string>) {
            // A number or flag result leaves the equation's own text in a text field.
            const auto* result = std::get_if<std::string>(&value);
            store(target, result ? *result : text);
        } else if constexpr (isNamedEnum<T>) {
            store(target, enums::fromString<T>(detail::textResult(value)));
        } else {
            (void)target;
            (void)text;
            throwNonNumerical(value);
        }
    }

    /// Decoding and encoding of a T (defined in Codec.h).
    static void decode(T& value, const YAML::Node& node, const Units& units, Walker<T>* walker);
    static bool encode(YAML::Node& node, const T& value, const Units& units,
                       const FetchNode* walker);

    /// Post-set hook: the field's range check, or null.
    void (*onSet)(T*) = nullptr;

private:
    template <class V>
    void store(void* target, V&& value) const {
        if (!target) {
            detail::throwNoTarget();
        }
        T* field = static_cast<T*>(target);
        *field = std::forward<V>(value);
        if (onSet) {
            onSet(field);
        }
    }
};

namespace detail {

template <class C>
void installHook(Walker<C>& walker, Hook<C> hook) {
    if constexpr (isContainer<C>) {
        walker.elementOnSet = hook;
    } else {
        walker.onSet = hook;
    }
}

/// Appends a new walker of C to the parent and returns it; the parent owns it.
template <class C>
Walker<C>* adopt(FetchNode& parent, FetchNode::Accessor accessor, Hook<C> hook) {
    auto child = std::make_unique<Walker<C>>(std::move(accessor));
    installHook(*child, hook);
    Walker<C>* result = child.get();
    parent.children.push_back(std::move(child));
    return result;
}

} // namespace detail

/// Leaves and records. A record's walker creates one child per field with `walkTo`.
template <class T>
class Walker : public StructWalker<T> {
public:
    using StructWalker<T>::StructWalker;

    /// The walker of field I (of type FieldT): its index is I, its hook the field's checks.
    template <class FieldT, std::size_t I>
    Walker<FieldT>* walkTo() {
        static_assert(std::is_same_v<FieldT, FieldType<T, I>>, "field type and index differ");
        const auto member = fieldAt<T, I>().member;
        auto* child = detail::adopt<FieldT>(
            *this, [member](void* record) -> void* { return &(static_cast<T*>(record)->*member); },
            fieldHook<T, I>());
        child->setIndex(I);
        return child;
    }
};

template <class E>
class Walker<std::vector<E>> : public StructWalker<std::vector<E>> {
public:
    using StructWalker<std::vector<E>>::StructWalker;

    /// The walker of the element at `position`; evaluation fails with std::out_of_range when
    /// the vector has become shorter.
    Walker<E>* walkTo(std::size_t position) {
        auto* child = detail::adopt<E>(
            *this,
            [position](void* vector) -> void* {
                return &static_cast<std::vector<E>*>(vector)->at(position);
            },
            elementOnSet);
        child->setIndex(position);
        return child;
    }

    Hook<E> elementOnSet = nullptr;
};

template <class E>
class Walker<std::map<std::string, E>> : public StructWalker<std::map<std::string, E>> {
public:
    using StructWalker<std::map<std::string, E>>::StructWalker;

    /// The walker of the entry `key`; evaluation fails with std::out_of_range when the entry
    /// is gone.
    Walker<E>* walkTo(const std::string& key) {
        auto* child = detail::adopt<E>(
            *this,
            [key](void* map) -> void* {
                return &static_cast<std::map<std::string, E>*>(map)->at(key);
            },
            elementOnSet);
        child->setKey(key);
        return child;
    }

    Hook<E> elementOnSet = nullptr;
};

template <class E>
class Walker<boost::optional<E>> : public StructWalker<boost::optional<E>> {
public:
    using StructWalker<boost::optional<E>>::StructWalker;

    /// The walker of the contained value (index 0); its target is null while the optional
    /// is empty.
    Walker<E>* walkToValue() {
        auto* child = detail::adopt<E>(
            *this,
            [](void* optional) -> void* {
                auto& value = *static_cast<boost::optional<E>*>(optional);
                return value ? &*value : nullptr;
            },
            elementOnSet);
        child->setIndex(0);
        return child;
    }

    /// An equation on the value needs a place to store its result: the optional is engaged
    /// with a value-initialised E before the value is evaluated.
    void prepareTarget(void* target) const override {
        if (this->children.size() == 1 && this->children.front()->hasEquation()) {
            *static_cast<boost::optional<E>*>(target) = E{};
        }
    }

    Hook<E> elementOnSet = nullptr;
};

} // namespace qov::meta
