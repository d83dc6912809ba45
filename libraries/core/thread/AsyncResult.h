#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qov {

template <class Signature>
class AsyncResult;

/// A one-shot completion shared, through std::shared_ptr, by a requester, a worker and
/// any canceller: of all the completions that may race from several threads, only the
/// first calls the callback, on the completing thread. Cancelling is a completion with
/// the cancelled error.
template <class... Args>
class AsyncResult<void(Args...)> {
public:
    using Callback = std::function<void(Args...)>;

    explicit AsyncResult(Callback callback) : callback_(std::move(callback)) {}
    AsyncResult(const AsyncResult&) = delete;
    AsyncResult& operator=(const AsyncResult&) = delete;

    /// Completes the result: true when this was the first completion. The callback is
    /// released right after it ran, and with it whatever it captured.
    template <class... Values>
    bool operator()(Values&&... values) {
        if (completions_.fetch_add(1, std::memory_order_seq_cst) != 0) {
            return false;
        }
        const Callback callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) {
            callback(std::forward<Values>(values)...);
        }
        return true;
    }

    /// Completes with an error (the first argument, an optional error) and either the
    /// given remaining values or value-initialised ones (0, false, null, a default record).
    template <class Error, class... Values>
    bool setError(Error&& error, Values&&... values) {
        if constexpr (sizeof...(Values) == 0 && sizeof...(Args) > 1) {
            return completeWithDefaults(std::forward<Error>(error),
                                        std::make_index_sequence<sizeof...(Args) - 1>());
        } else {
            return (*this)(std::forward<Error>(error), std::forward<Values>(values)...);
        }
    }

    /// True once any completion has been attempted; workers use it to skip work that a
    /// canceller has already answered.
    bool isDone() const noexcept { return completions_.load(std::memory_order_acquire) != 0; }

private:
    template <class Error, std::size_t... I>
    bool completeWithDefaults(Error&& error, std::index_sequence<I...>) {
        using All = std::tuple<Args...>;
        return (*this)(std::forward<Error>(error),
                       std::decay_t<std::tuple_element_t<I + 1, All>>{}...);
    }

    Callback callback_;
    std::atomic<std::uint32_t> completions_{0};
};

} // namespace qov
