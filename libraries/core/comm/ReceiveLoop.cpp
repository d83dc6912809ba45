/*
 * Runs the receiving side of a session as one coroutine: it reads a packet, splits it, decodes the
 * first sub-packet as the message and routes it with copies of the rest. Malformed content costs
 * just that packet, while a failed read is either tolerated once or ends the loop. Both ways out
 * tell the router the session's number, so that waiting for this session can end.
 */
#include "core/comm/ReceiveLoop.h"

#include "core/comm/MessageRouter.h"
#include "core/comm/Packet.h"
#include "core/comm/TCPSession.h"
#include "core/comm/detail/StackPoison.h"
#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/wire/Convert.h"

#include <stdexcept>
#include <utility>

namespace qov::comm {

void receiveLoop(MessageRouter& router, boost::signals2::signal<void()>& connectionLost,
                 const std::shared_ptr<TCPSession>& session, const YieldContext& yield) {
    // Both vectors live outside the loop so that their allocations are reused from packet to
    // packet.
    std::vector<std::uint8_t> body;
    std::vector<SubPacket> views;
    bool lastReadSucceeded = true;
    for (;;) {
        // `readPacket` sets this on failure and leaves it alone on success.
        bool streamIntact = false;
        if (const auto error = readPacket(*session, body, yield, streamIntact)) {
            // Checked before anything else, so a requested close logs no error and emits no
            // `connectionLost`, whatever the failure was.
            if (session->closing) {
                QOV_LOG(trace) << "Closing connection...";
                router.close(session->number);
                return;
            }
            // The watch of silence has said why already; its close failed this read.
            if (!session->lost) {
                QOV_LOG(error) << "Packet receive error: " << enums::toString(error->code) << ": "
                               << error->message;
            }
            // A failure that leaves the stream unusable, or one that repeats, ends it.
            if (session->lost || error->code == driver::ErrorType::portClosed || !streamIntact ||
                !lastReadSucceeded) {
                QOV_LOG(warn) << "Abandoning connection";
                // The session and the router are closed before the signal, so its slots run when
                // both have already let go of the connection.
                session->close();
                router.close(session->number);
                connectionLost();
                return;
            }
            // One failure that took no byte is forgiven; a second in a row finds this false and
            // abandons the connection, which keeps a persistent error from spinning the loop.
            lastReadSucceeded = false;
            continue;
        }
        lastReadSucceeded = true;
        // A total of 0 gives an empty body. The packet has been taken whole from the stream, so
        // the next read starts at the next prefix, as it does after the other skipped packets.
        if (body.empty()) {
            QOV_LOG(error) << "Empty packet received";
            continue;
        }
        if (const auto error = findSubPackets(body, views)) {
            QOV_LOG(error) << "Find sub-packets error: " << enums::toString(error->code) << ": "
                           << error->message;
            continue;
        }
        if (views.empty()) {
            QOV_LOG(error) << "No sub-packets found";
            continue;
        }
        Message message;
        try {
            message = fromBytes<Message>(views.front().data, views.front().size);
        } catch (const std::runtime_error& error) {
            detail::clearStackPoisonBelow();
            QOV_LOG(error) << "Invalid message header received (" << views.front().size
                           << " bytes): " << error.what();
            continue;
        }
        // The payloads are copied because the views point into `body`, which the next read
        // overwrites, while receivers may hold theirs for longer.
        auto payloads = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
        // The subtraction cannot wrap, as `views` is known not to be empty here.
        payloads->reserve(views.size() - 1);
        for (std::size_t i = 1; i < views.size(); ++i) {
            payloads->emplace_back(views[i].data, views[i].data + views[i].size);
        }
        router.route(message, std::move(payloads), session->number);
    }
}

void startReceiveLoop(MessageRouter& router, boost::signals2::signal<void()>& connectionLost,
                      std::shared_ptr<TCPSession> session) {
    // Taken before the lambda moves `session` away, which would leave a null pointer to reach the
    // strand through. The reference stays valid because the lambda owns the session.
    auto& strand = session->strand;
    // The router and the signal are captured by reference and must outlive the coroutine.
    spawnOn(strand,
            [&router, &connectionLost, session = std::move(session)](const YieldContext& yield) {
                receiveLoop(router, connectionLost, session, yield);
            });
}

} // namespace qov::comm
