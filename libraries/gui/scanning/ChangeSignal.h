#pragma once

// A signal that remembers what it passed on last and emits only when an argument differs
// by value. Arguments are an index (`unsigned long`, compared as is) or records, passed
// and kept as shared pointers to const.

#include "gui/scanning/AssignIfChanged.h"

#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qov {

namespace detail {

template <class T>
constexpr bool isIndexArgument = std::is_same_v<T, unsigned long>;

template <class T>
using ChangeStored =
    std::conditional_t<isIndexArgument<T>, unsigned long, std::shared_ptr<const T>>;

template <class T>
using ChangeArgument =
    std::conditional_t<isIndexArgument<T>, unsigned long, const std::shared_ptr<const T>&>;

} // namespace detail

template <class... Ts>
class ChangeSignal {
public:
    using Signal = boost::signals2::signal<void(detail::ChangeArgument<Ts>...)>;
    /// Whether a set of arguments may be emitted under requireAll; null: every record
    /// argument is non-empty.
    using Complete = bool (*)(detail::ChangeArgument<Ts>...);

    explicit ChangeSignal(Complete complete = nullptr) : complete_(complete) {}

    /// Emission needs a complete set of arguments; false emits every change.
    bool requireAll = true;

    /// Records every argument; true when one differed. Emits this call's arguments.
    bool update(detail::ChangeArgument<Ts>... args) {
        bool changed = false;
        bool complete = true;
        updateAll(std::index_sequence_for<Ts...>(), changed, complete, args...);
        if (!changed) {
            return false;
        }
        if (complete_) {
            complete = complete_(args...);
        }
        if (!requireAll || complete) {
            signal_(args...);
        }
        return true;
    }

    Signal& signal() { return signal_; }

    /// The values passed to the last update.
    const std::tuple<detail::ChangeStored<Ts>...>& last() const { return last_; }

private:
    template <std::size_t... I>
    void updateAll(std::index_sequence<I...>, bool& changed, bool& complete,
                   detail::ChangeArgument<Ts>... args) {
        // Every argument is recorded, also after one was found changed.
        ((changed = updateOne<I, Ts>(args, complete) || changed), ...);
    }

    template <std::size_t I, class T>
    bool updateOne(detail::ChangeArgument<T> arg, bool& complete) {
        auto& held = std::get<I>(last_);
        if constexpr (detail::isIndexArgument<T>) {
            if (held == arg) {
                return false;
            }
            held = arg;
            return true;
        } else {
            complete = complete && arg != nullptr;
            return assignIfChanged(held, arg);
        }
    }

    Complete complete_;
    Signal signal_;
    std::tuple<detail::ChangeStored<Ts>...> last_{};
};

} // namespace qov
