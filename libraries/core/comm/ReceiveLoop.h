#pragma once

#include "core/comm/YieldContext.h"

#include <boost/signals2/signal.hpp>

#include <memory>

namespace qov::comm {

class MessageRouter;
class TCPSession;

/// Reads packets from the session until its connection ends and hands each message to the
/// router. A requested close (a session marked `closing`, however its connection then ends)
/// ends quietly; a lost connection (the stream broken, the kernel having given it up, or the
/// session marked lost) closes the session and the router's waiting for it and emits
/// `connectionLost` once. Malformed packets are logged and skipped.
void receiveLoop(MessageRouter& router, boost::signals2::signal<void()>& connectionLost,
                 const std::shared_ptr<TCPSession>& session, const YieldContext& yield);

/// Spawns the receive loop on the session's strand; it holds the session until it ends.
void startReceiveLoop(MessageRouter& router, boost::signals2::signal<void()>& connectionLost,
                      std::shared_ptr<TCPSession> session);

} // namespace qov::comm
