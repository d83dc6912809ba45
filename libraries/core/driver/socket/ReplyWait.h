#pragma once

#include "core/comm/HandlerAdapter.h"
#include "core/comm/MessageRouter.h"
#include "core/comm/TCPSession.h"
#include "core/comm/YieldContext.h"

#include <boost/asio/async_result.hpp>

namespace qov::driver {

/// Suspends the session's job until the reply to `key` arrives (null: the connection
/// ended first); a reply that came earlier is handed over at once.
inline comm::Payloads waitForPayloads(comm::MessageRouter& router, comm::TCPSession& session,
                                      const comm::MessageKey& key,
                                      const comm::YieldContext& yield) {
    return boost::asio::async_initiate<const comm::YieldContext&,
                                       void(boost::system::error_code, comm::Payloads)>(
        [&router, key, number = session.number](auto handler) {
            router.waitForReply(key, number,
                                comm::HandlerAdapter<decltype(handler)>(std::move(handler)));
        },
        yield);
}

} // namespace qov::driver
