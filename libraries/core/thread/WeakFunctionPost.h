#pragma once

#include "core/thread/DroppedCalls.h"
#include "core/thread/FunctionQueue.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qov {

/// A callback that carries a call, from any thread, to the thread of a function queue's
/// target, and runs it there only while its owner exists.
///
/// `F` is a callable taking the owner pointer and then the call's arguments, or a pointer
/// to a member function of `Owner` taking the arguments. Copies share the weak queue
/// reference and the owner guard. Calling it while the queue is gone does nothing; the
/// owner is tested in the queue's thread right before `F` runs, which is only race-free
/// when the owner lives in that thread. A dropped call is counted in `detail::droppedCalls`.
template <class Owner, class F>
class WeakFunctionPost {
public:
    WeakFunctionPost(std::weak_ptr<const FunctionQueue> queue, Owner* owner, F f)
        : queue_(std::move(queue)), owner_(owner), f_(std::move(f)) {}

    /// Arguments are decay-copied (rvalues moved) into the posted call and reach `F` as
    /// lvalues.
    template <class... Args>
    void operator()(Args&&... args) const {
        const std::shared_ptr<const FunctionQueue> queue = queue_.lock();
        if (!queue) {
            detail::countDroppedCall<Owner>();
            return;
        }
        queue->post(
            [owner = owner_, f = f_,
             values = std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)]() mutable {
                if (auto* const target = owner.data()) {
                    std::apply([&](auto&... v) { std::invoke(f, target, v...); }, values);
                } else {
                    detail::countDroppedCall<Owner>();
                }
            });
    }

private:
    std::weak_ptr<const FunctionQueue> queue_;
    QPointer<Owner> owner_;
    F f_;
};

} // namespace qov
