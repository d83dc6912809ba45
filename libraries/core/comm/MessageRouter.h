#pragma once

#include "core/comm/MessageKey.h"
#include "core/comm/Payloads.h"
#include "core/wire/Message.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qov::comm {

/// Handles one message that the scanner sends unasked: request id, payloads, context.
using UnsolicitedHandler = void (*)(std::int32_t, const std::vector<std::vector<std::uint8_t>>&,
                                    void*);

/// Delivers each received message to the handler of its command, to the request waiting
/// for it, or keeps it until that request asks. Every operation runs on the router's own
/// strand (the public calls dispatch there). Opening, closing and waiting are tied to a
/// session, so the late close of an old session never answers the waiters of a new one.
class MessageRouter {
public:
    using Waiter = std::function<void(const Payloads&)>;
    using Handlers = std::vector<std::pair<Command, UnsolicitedHandler>>;

    /// Replies kept for nobody beyond this many are dropped.
    static constexpr std::size_t maxEarly = 65536;

    /// `issued` is the engine's request counter: only replies to ids below it (and not
    /// released) are kept for later.
    MessageRouter(boost::asio::io_context& context, const Handlers& handlers, void* handlerContext,
                  const std::atomic<std::int32_t>& issued);
    MessageRouter(const MessageRouter&) = delete;
    MessageRouter& operator=(const MessageRouter&) = delete;

    void route(const Message& message, Payloads payloads, std::uint64_t session);
    /// A request of `session` waits for its reply; answered with null at once when that
    /// session's connection has already ended.
    void waitForReply(const MessageKey& key, std::uint64_t session, Waiter waiter);
    /// The id's reply will not be awaited: drop it when it comes (or now, if it came).
    void release(const MessageKey& key);
    /// A running transfer will ask for this reply later: keep it even past `maxEarly`.
    void expect(const MessageKey& key);
    void open(std::uint64_t session);
    /// Answers the session's waiters with null and forgets its early replies; the open
    /// flag is cleared only when that session is the open one.
    void close(std::uint64_t session);

    boost::asio::io_context::strand& strand() { return strand_; }

private:
    struct Early {
        Payloads payloads;
        std::uint64_t session;
    };
    struct Waiting {
        Waiter waiter;
        std::uint64_t session;
    };

    void doRoute(const Message& message, Payloads payloads, std::uint64_t session);
    void doWait(const MessageKey& key, std::uint64_t session, Waiter waiter);
    void doClose(std::uint64_t session);

    boost::asio::io_context::strand strand_;
    std::unordered_map<MessageKey, Early, MessageKeyHash> early;
    std::unordered_map<MessageKey, Waiting, MessageKeyHash> waiting;
    std::unordered_map<std::int32_t, UnsolicitedHandler> handlers;
    void* context;
    const std::atomic<std::int32_t>& issued;
    std::unordered_set<MessageKey, MessageKeyHash> released;
    std::unordered_set<MessageKey, MessageKeyHash> expected;
    std::uint64_t openSession = 0; ///< 0: closed
    bool droppedLogged = false;
};

} // namespace qov::comm
