#pragma once

#include "core/comm/HandlerAdapter.h"
#include "core/comm/MessageRouter.h"
#include "core/comm/Payloads.h"
#include "core/comm/TCPSession.h"
#include "core/comm/YieldContext.h"

#include <boost/asio/async_result.hpp>

#include <utility>

namespace qov::comm {

/// Suspends the job until the reply of (command, id) on `session` is delivered: at once
/// when it came first, at arrival otherwise, null once the session's connection ended.
inline Payloads awaitReply(MessageRouter& router, TCPSession& session, const MessageKey& key,
                           const YieldContext& yield) {
    return boost::asio::async_initiate<const YieldContext&,
                                       void(boost::system::error_code, Payloads)>(
        [&router, key, number = session.number](auto handler) {
            // A reply that came first is handed over within this call.
            const Initiation initiation;
            router.waitForReply(
                key, number,
                HandlerAdapter<decltype(handler)>(std::move(handler), initiation.token));
        },
        yield);
}

} // namespace qov::comm
