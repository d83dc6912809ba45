#pragma once

#include <boost/signals2/signal.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace qov::cine {

/// Equality for channels: sets are the same when both are the same object, or both hold
/// equal images in order (Image's comparison may throw std::out_of_range).
template <class T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}
template <class T>
bool sameValue(const std::shared_ptr<const std::vector<T>>& a,
               const std::shared_ptr<const std::vector<T>>& b) {
    if (a == b) {
        return true;
    }
    return a && b && *a == *b;
}

/// A signal that remembers the last value it carried and emits only changes.
template <class T>
class ValueChannel {
public:
    using Signal = boost::signals2::signal<void(const T&)>;

    explicit ValueChannel(T initial = T{}) : value_(std::move(initial)) {}

    void set(const T& value) {
        if (sameValue(value_, value)) {
            return;
        }
        value_ = value;
        signal_(value_);
    }
    const T& value() const noexcept { return value_; }
    Signal& signal() noexcept { return signal_; }

private:
    T value_;
    Signal signal_;
};

} // namespace qov::cine
