#pragma once

#include "core/thread/DroppedCalls.h"

#include <QPointer>

#include <boost/optional/optional.hpp>

#include <functional>
#include <type_traits>
#include <utility>

namespace qov {

namespace detail {

template <class R>
struct IsBoostOptional : std::false_type {};
template <class T>
struct IsBoostOptional<boost::optional<T>> : std::true_type {};

/// A value-initialised R. An empty optional is made with its storage filled, which keeps
/// GCC's maybe-uninitialized analysis quiet in sanitizer builds.
template <class R>
R valueInitialised() {
    if constexpr (IsBoostOptional<R>::value) {
        if constexpr (std::is_default_constructible_v<typename R::value_type>) {
            return boost::make_optional(false, typename R::value_type{});
        } else {
            return R();
        }
    } else {
        return R{};
    }
}

} // namespace detail

/// Calls a member function of its owner at once, in the caller's thread, while the owner
/// exists; otherwise does nothing and, for a getter, returns a value-initialised result.
/// For owners that live in the caller's thread. A dropped call is counted in
/// `detail::droppedCalls`.
template <class Owner, class F>
class WeakFunctionDirect {
public:
    WeakFunctionDirect(Owner* owner, F member) : owner_(owner), member_(member) {}

    template <class... Args>
    auto operator()(Args&&... args) const {
        using R = std::decay_t<std::invoke_result_t<F, Owner*, Args...>>;
        Owner* const owner = owner_.data();
        if constexpr (std::is_void_v<R>) {
            if (owner != nullptr) {
                std::invoke(member_, owner, std::forward<Args>(args)...);
            } else {
                detail::countDroppedCall<Owner>();
            }
        } else {
            if (owner == nullptr) {
                detail::countDroppedCall<Owner>();
                return detail::valueInitialised<R>();
            }
            return R(std::invoke(member_, owner, std::forward<Args>(args)...));
        }
    }

private:
    QPointer<Owner> owner_;
    F member_;
};

} // namespace qov
