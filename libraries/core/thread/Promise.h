#pragma once

// A value or an error carried from a producer to one consumer callback, and the joining
// of several such results into one.

#include <boost/optional.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qov {

template <class E, class... Ts>
class Future;

namespace detail {

template <class T, class... Ts>
constexpr std::size_t indexOf() noexcept {
    constexpr bool matches[] = {std::is_same_v<T, Ts>...};
    std::size_t index = 0;
    std::size_t found = 0;
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
        if (matches[i]) {
            index = i;
            ++found;
        }
    }
    return found == 1 ? index : sizeof...(Ts);
}

/// The state shared by a promise and its future: fires its callback once it has one and
/// either an error or every value, whichever arrives last, then is empty again. It fires
/// once: a callback set after that would never run, so it is refused.
template <class E, class... Ts>
struct PromiseData {
    using Callback = std::function<void(boost::optional<E>, std::shared_ptr<const Ts>...)>;

    std::mutex mutex;
    boost::optional<E> error;
    std::tuple<std::shared_ptr<const Ts>...> values;
    Callback callback;
    bool fired = false;

    /// Entered with the lock held; calls out only after releasing it, so a callback may
    /// use this or any other promise.
    void tryFire(std::unique_lock<std::mutex>& lock) {
        if (!callback || (!error && !allValues(std::index_sequence_for<Ts...>()))) {
            return;
        }
        const Callback fire = std::move(callback);
        callback = nullptr;
        fired = true;
        boost::optional<E> failure = std::move(error);
        error = boost::none;
        std::tuple<std::shared_ptr<const Ts>...> ready = std::move(values);
        values = {};
        lock.unlock();
        if (failure) {
            fire(std::move(failure), std::shared_ptr<const Ts>()...);
        } else {
            std::apply([&](auto&... v) { fire(boost::none, std::move(v)...); }, ready);
        }
    }

private:
    template <std::size_t... I>
    bool allValues(std::index_sequence<I...>) const noexcept {
        return (... && (std::get<I>(values) != nullptr));
    }
};

} // namespace detail

/// The producer's handle. Copies share one state.
template <class E, class... Ts>
class Promise {
public:
    using Data = detail::PromiseData<E, Ts...>;

    Promise() : data_(std::make_shared<Data>()) {}
    explicit Promise(std::shared_ptr<Data> data) : data_(std::move(data)) {}

    /// Records an error; the last one recorded before the state fires is delivered.
    void setError(E error) const {
        boost::optional<E> replaced;
        std::unique_lock<std::mutex> lock(data_->mutex);
        replaced = std::move(data_->error);
        data_->error = std::move(error);
        data_->tryFire(lock);
    }

    /// Records the value of slot I, replacing an earlier one.
    template <std::size_t I>
    void setValueAt(std::shared_ptr<const std::tuple_element_t<I, std::tuple<Ts...>>> value) const {
        std::shared_ptr<const std::tuple_element_t<I, std::tuple<Ts...>>> replaced;
        std::unique_lock<std::mutex> lock(data_->mutex);
        replaced = std::exchange(std::get<I>(data_->values), std::move(value));
        data_->tryFire(lock);
    }

    /// Records the value of T's slot; T must appear once among the value types.
    template <class T>
    void setValue(std::shared_ptr<T> value) const {
        constexpr std::size_t index = detail::indexOf<std::remove_const_t<T>, Ts...>();
        static_assert(index < sizeof...(Ts), "T must name exactly one value slot");
        setValueAt<index>(std::move(value));
    }

    Future<E, Ts...> future() const { return Future<E, Ts...>(data_); }

private:
    std::shared_ptr<Data> data_;
};

/// The consumer's handle.
template <class E, class... Ts>
class Future {
public:
    using Data = detail::PromiseData<E, Ts...>;
    using Callback = typename Data::Callback;

    explicit Future(std::shared_ptr<Data> data) : data_(std::move(data)) {}

    /// Sets the one consumer callback, replacing one that has not fired yet. It runs in
    /// the thread that supplies the last missing piece: inside this call when everything
    /// has arrived already. Throws std::logic_error once the result has been delivered:
    /// a later callback would never run.
    void then(Callback callback) const {
        Callback replaced;
        std::unique_lock<std::mutex> lock(data_->mutex);
        if (data_->fired) {
            throw std::logic_error("Future::then called after its result was delivered");
        }
        replaced = std::exchange(data_->callback, std::move(callback));
        data_->tryFire(lock);
    }

private:
    std::shared_ptr<Data> data_;
};

namespace detail {

template <std::size_t I, class E, class T, class... Ts>
void linkFutureAt(const Promise<E, Ts...>& promise, const Future<E, T>& future) {
    future.then([promise](boost::optional<E> error, std::shared_ptr<const T> value) {
        if (error) {
            promise.setError(std::move(*error));
        } else {
            promise.template setValueAt<I>(std::move(value));
        }
    });
}

/// Makes a single-value future feed T's slot (or the error) of a promise.
template <class E, class T, class... Ts>
void linkFuture(const Promise<E, Ts...>& promise, const Future<E, T>& future) {
    constexpr std::size_t index = indexOf<T, Ts...>();
    static_assert(index < sizeof...(Ts), "T must name exactly one value slot");
    linkFutureAt<index>(promise, future);
}

template <class E, class... Ts, std::size_t... I>
Future<E, Ts...> joinFutures(std::index_sequence<I...>, const Future<E, Ts>&... futures) {
    const Promise<E, Ts...> promise(std::make_shared<PromiseData<E, Ts...>>());
    (linkFutureAt<I>(promise, futures), ...);
    return promise.future();
}

} // namespace detail

/// One future that fires with every input's value once all have arrived, or with the
/// first error as soon as one fails. The inputs keep the joined state alive until each
/// of them has fired.
template <class E, class... Ts>
Future<E, Ts...> joinFutures(const Future<E, Ts>&... futures) {
    return detail::joinFutures(std::index_sequence_for<Ts...>(), futures...);
}

} // namespace qov
