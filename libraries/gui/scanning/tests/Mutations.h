#pragma once

// Walks every member of a record with a field list, nested records, containers and the
// bytes of fixed arrays included: `populate` gives every container one element so that
// nested members exist, `forEachMutation` changes one member at a time, calls `check` with
// its path while the change is in place, and undoes it.

#include "core/meta/Record.h"
#include "core/meta/Traits.h"
#include "core/units/Quantity.h"

#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov::test {

using MutationCheck = std::function<void(const std::string& path)>;

template <class T>
void populate(T& value) {
    if constexpr (meta::isRecord<T>) {
        meta::applyFields([&](const auto&... field) { (populate(value.*(field.member)), ...); },
                          meta::fieldsOf<T>().list);
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        if (value.empty()) {
            value.emplace_back();
        }
        for (auto& element : value) {
            populate(element);
        }
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::map) {
        if (value.empty()) {
            value.emplace("a", typename T::mapped_type{});
        }
        for (auto& entry : value) {
            populate(entry.second);
        }
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        if (!value) {
            value.emplace();
        }
        populate(*value);
    }
}

template <class T>
void forEachMutation(T& value, const MutationCheck& check, const std::string& path);

template <class T>
void changeLeaf(T& value, const MutationCheck& check, const std::string& path) {
    const T saved = value;
    if constexpr (std::is_same_v<T, bool>) {
        value = !value;
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) + 1);
    } else if constexpr (std::is_arithmetic_v<T>) {
        value = static_cast<T>(value + 1);
    } else if constexpr (std::is_same_v<T, std::string>) {
        value += "x";
    } else if constexpr (std::is_same_v<T, Quantity>) {
        value.value += 1;
        check(path + " (number)");
        value = saved;
        value.unit = value.unit ? boost::optional<UnitType>() : UnitType::mm;
    } else {
        static_assert(std::is_same_v<T, void>, "no mutation for this member type");
    }
    check(path);
    value = saved;
}

template <class T>
void forEachMutation(T& value, const MutationCheck& check, const std::string& path) {
    if constexpr (meta::isRecord<T>) {
        meta::applyFields(
            [&](const auto&... field) {
                (forEachMutation(value.*(field.member), check, path + "." + std::string(field.key)),
                 ...);
            },
            meta::fieldsOf<T>().list);
    } else if constexpr (std::is_array_v<T>) {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i) {
            forEachMutation(value[i], check, path + "[" + std::to_string(i) + "]");
        }
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::vector) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            forEachMutation(value[i], check, path + "[" + std::to_string(i) + "]");
        }
        value.emplace_back();
        check(path + " (longer)");
        value.pop_back();
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::map) {
        for (auto& entry : value) {
            forEachMutation(entry.second, check, path + "[" + entry.first + "]");
        }
        auto first = value.extract(value.begin());
        const std::string key = first.key();
        first.key() = key + "x";
        value.insert(std::move(first));
        check(path + " (key)");
        auto renamed = value.extract(key + "x");
        renamed.key() = key;
        value.insert(std::move(renamed));
    } else if constexpr (meta::containerKind<T> == meta::ContainerKind::optional) {
        if (value) {
            forEachMutation(*value, check, path);
            const T saved = value;
            value = boost::none;
            check(path + " (absent)");
            value = saved;
        }
    } else {
        changeLeaf(value, check, path);
    }
}

/// The paths of the mutations `walk` makes of `record` that leave it equal to its original.
template <class R, class Walk>
std::vector<std::string> walkLeftEqual(R& record, std::size_t& count, const Walk& walk) {
    const R original = record;
    std::vector<std::string> equal;
    count = 0;
    walk([&](const std::string& path) {
        ++count;
        if (record == original || !(record != original)) {
            equal.push_back(path);
        }
    });
    if (!(record == original)) {
        equal.push_back("(not restored)");
    }
    return equal;
}

/// Every mutation of a populated `record` must make it differ from its original.
template <class R>
std::vector<std::string> mutationsLeftEqual(R record, std::size_t& count) {
    populate(record);
    return walkLeftEqual(record, count,
                         [&](const MutationCheck& check) { forEachMutation(record, check, ""); });
}

template <class R, std::size_t Begin, class F, std::size_t... I>
void forFieldsFrom(std::index_sequence<I...>, const F& f) {
    (f(meta::fieldAt<R, Begin + I>()), ...);
}

/// As `mutationsLeftEqual` of a default record, over its fields from `Begin` up to `End`
/// only: a large record's walk, compiled in parts.
template <class R, std::size_t Begin, std::size_t End>
std::vector<std::string> fieldMutationsLeftEqual(std::size_t& count) {
    static_assert(Begin <= End && End <= meta::fieldCount<R>);
    const auto fields = [](const auto& f) {
        forFieldsFrom<R, Begin>(std::make_index_sequence<End - Begin>(), f);
    };
    R record{};
    fields([&](const auto& field) { populate(record.*(field.member)); });
    return walkLeftEqual(record, count, [&](const MutationCheck& check) {
        fields([&](const auto& field) {
            forEachMutation(record.*(field.member), check, "." + std::string(field.key));
        });
    });
}

/// Expects `==` of a default record to see every one of at least `atLeast` members.
template <class R>
void expectEveryMemberCounts(std::size_t atLeast) {
    std::size_t count = 0;
    const auto equal = mutationsLeftEqual(R{}, count);
    EXPECT_TRUE(equal.empty()) << "members ignored by ==: " << ::testing::PrintToString(equal);
    EXPECT_GE(count, atLeast);
}

} // namespace qov::test
