/*
 * Brings replies and the requests waiting for them together, whichever comes first. The public
 * calls dispatch to one strand, so the maps and sets need no lock. A message whose command has a
 * handler goes straight to it; any other wakes its waiter, is discarded if its key was released,
 * or is kept in `early` until doWait collects it.
 */
#include "core/comm/MessageRouter.h"

#include "core/comm/detail/StackPoison.h"

#include "core/log/Log.h"

#include <boost/asio/dispatch.hpp>

#include <exception>
#include <utility>

namespace qov::comm {

// Work queued on the strand holds a plain `this`, so the router must outlive it. If the table
// lists a command twice, emplace keeps the first handler.
MessageRouter::MessageRouter(boost::asio::io_context& context, const Handlers& table,
                             void* handlerContext, const std::atomic<std::int32_t>& issued)
    : strand_(context), context(handlerContext), issued(issued) {
    for (const auto& [command, handler] : table) {
        handlers.emplace(static_cast<std::int32_t>(command), handler);
    }
}

void MessageRouter::route(const Message& message, Payloads payloads, std::uint64_t session) {
    boost::asio::dispatch(strand_,
                          [this, message, payloads = std::move(payloads), session]() mutable {
                              doRoute(message, std::move(payloads), session);
                          });
}

void MessageRouter::waitForReply(const MessageKey& key, std::uint64_t session, Waiter waiter) {
    boost::asio::dispatch(strand_, [this, key, session, waiter = std::move(waiter)]() mutable {
        doWait(key, session, std::move(waiter));
    });
}

void MessageRouter::expect(const MessageKey& key) {
    boost::asio::dispatch(strand_, [this, key] { expected.insert(key); });
}

void MessageRouter::release(const MessageKey& key) {
    boost::asio::dispatch(strand_, [this, key] {
        expected.erase(key);
        // If the reply has already come, erasing it settles the matter; otherwise the key is
        // remembered so that doRoute can drop the reply on arrival.
        if (early.erase(key) == 0) {
            released.insert(key);
        }
    });
}

void MessageRouter::open(std::uint64_t session) {
    boost::asio::dispatch(strand_, [this, session] { openSession = session; });
}

void MessageRouter::close(std::uint64_t session) {
    boost::asio::dispatch(strand_, [this, session] { doClose(session); });
}

void MessageRouter::doRoute(const Message& message, Payloads payloads, std::uint64_t session) {
    const auto handler = handlers.find(static_cast<std::int32_t>(message.command));
    if (handler != handlers.end()) {
        // Scanner data must not take the router down; the message is dropped.
        try {
            // The payloads are dereferenced here, so a message with a handler must not be routed
            // with null.
            handler->second(message.id, *payloads, context);
        } catch (const std::exception& error) {
            detail::clearStackPoisonBelow(); // routing may run inline on a coroutine's stack
            QOV_LOG(error) << "Unsolicited message of command "
                           << static_cast<std::int32_t>(message.command)
                           << " dropped: " << error.what();
        }
        return;
    }
    const MessageKey key{message.command, message.id};
    const auto wait = waiting.find(key);
    if (wait != waiting.end()) {
        // The entry leaves the map before the call, since a waiter may call back into the router,
        // and dispatch then runs inline on this strand and can change the map.
        const Waiter waiter = std::move(wait->second.waiter);
        waiting.erase(wait);
        waiter(payloads);
        return;
    }
    // A release is used up by one reply.
    if (released.erase(key) != 0) {
        return;
    }
    // With 10 ids issued, replies to 0 through 9 may be kept, while -1 and 10 are dropped.
    const bool issuedId = message.id >= 0 && message.id < issued.load(std::memory_order_acquire);
    // A full store still accepts a key it already holds, which adds no entry, and a key that a
    // transfer expects.
    const bool room = early.size() < maxEarly || early.count(key) != 0 || expected.count(key) != 0;
    if (!issuedId || !room) {
        // Logged only once per router, so a stream of stray replies cannot flood the log.
        if (!droppedLogged) {
            droppedLogged = true;
            QOV_LOG(error) << "Dropping unclaimed reply of command "
                           << static_cast<std::int32_t>(message.command) << " (" << message.id
                           << ")";
        }
        return;
    }
    early[key] = Early{std::move(payloads), session};
}

void MessageRouter::doWait(const MessageKey& key, std::uint64_t session, Waiter waiter) {
    expected.erase(key);
    const auto kept = early.find(key);
    if (kept != early.end()) {
        const Payloads payloads = std::move(kept->second.payloads);
        early.erase(kept);
        waiter(payloads);
        return;
    }
    // Waiting overrides an earlier release; otherwise the reply would be dropped and this waiter
    // left unanswered.
    released.erase(key);
    // The zero test keeps a session numbered 0 from counting as open while the router is closed.
    if (openSession != 0 && openSession == session) {
        waiting[key] = Waiting{std::move(waiter), session};
        return;
    }
    waiter(nullptr);
}

void MessageRouter::doClose(std::uint64_t session) {
    // Waiters are gathered now and called last, when the state is settled: one that waits again
    // for the closed session then gets null at once instead of being parked.
    std::vector<Waiter> answered;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->second.session == session) {
            answered.push_back(std::move(it->second.waiter));
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = early.begin(); it != early.end();) {
        it = it->second.session == session ? early.erase(it) : std::next(it);
    }
    // Released and expected keys carry no session, so a late close of an older session must leave
    // them alone.
    if (openSession == session) {
        openSession = 0;
        released.clear();
        expected.clear();
    }
    for (const auto& waiter : answered) {
        waiter(nullptr);
    }
}

} // namespace qov::comm
