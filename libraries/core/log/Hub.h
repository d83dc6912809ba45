#pragma once

// The receiving side of logging: one signal per level and the handles that keep a
// receiver connected.

#include "core/log/Info.h"
#include "core/log/Level.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qov::log {

namespace detail {

/// One signal per level, and per level the number of receivers connected through
/// `connect`, which log sites read to skip levels nobody listens to.
template <class Text, std::size_t N>
class Signals {
public:
    using Signal = boost::signals2::signal<void(const Info&, const Text&)>;
    using Receiver = std::function<void(const Info&, const Text&)>;
    using Counters = std::array<std::atomic<int>, N>;

    /// The body of a connection handle: releasing its last owner first lowers the
    /// level's counter, then disconnects the receiver.
    class ConnectionTracker {
    public:
        ConnectionTracker(std::atomic<int>* counter, boost::signals2::scoped_connection connection)
            : connection_(std::move(connection)), counter_(counter) {}
        ~ConnectionTracker() { counter_->fetch_sub(1, std::memory_order_acq_rel); }
        ConnectionTracker(const ConnectionTracker&) = delete;
        ConnectionTracker& operator=(const ConnectionTracker&) = delete;

    private:
        // Declared first so that it is destroyed, and the receiver disconnected, after
        // the counter has been lowered.
        boost::signals2::scoped_connection connection_;
        std::atomic<int>* counter_;
    };

    explicit Signals(Counters& counters) : counters_(counters) {}
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    /// Connects a receiver at the back of a level's signal; an empty handle for a level
    /// out of range.
    std::shared_ptr<ConnectionTracker> connect(std::size_t level, Receiver receiver) {
        if (level >= N) {
            return {};
        }
        boost::signals2::scoped_connection connection =
            signals_[level].connect(typename Signal::slot_type(std::move(receiver)));
        auto tracker =
            std::make_shared<ConnectionTracker>(&counters_[level], std::move(connection));
        counters_[level].fetch_add(1, std::memory_order_acq_rel);
        return tracker;
    }

    /// Calls the level's receivers in connection order on this thread.
    void publish(std::size_t level, const Info& info, const Text& text) {
        if (level < N) {
            signals_[level](info, text);
        }
    }

    bool isEnabled(std::size_t level) const noexcept {
        return level < N && counters_[level].load(std::memory_order_acquire) != 0;
    }

private:
    std::array<Signal, N> signals_;
    Counters& counters_;
};

using Hub = Signals<std::shared_ptr<const std::string>, levelCount>;

/// The process-wide hub. It is built while the library loads and never destroyed, so
/// handles released by static destructors stay safe.
Hub& hub();

} // namespace detail

using Connection = std::shared_ptr<detail::Hub::ConnectionTracker>;
using Receiver = detail::Hub::Receiver;

/// Connects a receiver to one level; the receiver stays connected while a copy of the
/// returned handle lives. An invalid level gives an empty handle and connects nothing.
/// Receivers run on the logging thread and must be quick and thread-safe.
Connection connect(Level level, Receiver receiver);

} // namespace qov::log
