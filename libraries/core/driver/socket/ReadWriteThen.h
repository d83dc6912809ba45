/*
 * Carries a typed request from the caller to the session's job and its decoded reply back. The
 * call only posts to commandStrand; there a job is pushed onto the queue, and that job packs,
 * writes, waits and parses in turn. Failures along the way end in result->setError, while a
 * decoded reply goes to the handler, which completes the result itself. Payloads are held by
 * shared pointers, so they live as long as the job that packs them.
 */
#pragma once

// The request exchange: one job per request on the session's queue, which writes the
// command with its payloads, waits for the reply with the same command and id, decodes
// it and hands it to the request's handler.

#include "core/comm/AwaitReply.h"
#include "core/comm/Packet.h"
#include "core/comm/detail/StackPoison.h"
#include "core/driver/socket/ParseReply.h"
#include "core/driver/socket/SocketImpl.h"
#include "core/enums/Names.h"
#include "core/log/Log.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace qov::driver {

namespace detail {

// Counts in nanoseconds and divides as a double to keep the fraction: 1500000 ns gives 1.5.
inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count()) /
           1000000.0;
}

// Ends in "; " because the caller appends the reason, as in "(7); could not parse: ...".
inline std::string invalidResponse(comm::Command command, std::int32_t id) {
    return "Invalid message response for command " + enums::toString(command) + " (" +
           std::to_string(id) + "); ";
}

} // namespace detail

// C and Response are named by the caller, the rest is deduced. Response must be default
// constructible, and the handler must accept the result and a Response rvalue. The jobs capture a
// bare this, so the Impl has to outlive them.
template <comm::Command C, class Response, class Answer, class Handler, class... P>
void Socket::Impl::readWriteThen(const std::shared_ptr<Answer>& result, Handler handler,
                                 const std::shared_ptr<const P>&... payloads) {
    boost::asio::post(commandStrand, [this, result, handler = std::move(handler),
                                      payloads...]() mutable {
        // Tested on the strand, right before the push; without a queue nothing is sent and the
        // request fails at once.
        if (!queue) {
            result->setError(Error(ErrorType::portClosed, std::string()));
            return;
        }
        queue->push([this, result, handler = std::move(handler),
                     payloads...](comm::TCPSession& session, std::vector<comm::Builder>& builders,
                                  const comm::YieldContext& yield) mutable {
            try {
                // fetch_add returns the value before the increment, so requests in flight carry
                // different ids.
                const std::int32_t id = nextRequestId.fetch_add(1);
                const bool tracing = log::isEnabled(log::Level::trace);
                const auto sent = tracing ? std::chrono::steady_clock::now()
                                          : std::chrono::steady_clock::time_point();
                // The header plus one builder per payload: two payloads make 3.
                constexpr std::size_t count = 1 + sizeof...(P);
                boost::optional<Error> outcome;
                try {
                    // The builders are reused and only grow here, so a larger earlier request may
                    // leave extra ones; writeBuilders is therefore given count, not the vector's
                    // size.
                    if (builders.size() < count) {
                        builders.resize(count);
                    }
                    comm::pack(comm::Message{C, id}, builders[0]);
                    // The comma fold runs left to right, so payloads fill builders 1, 2 and so on
                    // in argument order. UploadPart relies on this.
                    [[maybe_unused]] std::size_t k = 1;
                    (encodePayload(*payloads, builders[k++]), ...);
                } catch (const std::runtime_error& error) {
                    comm::detail::clearStackPoisonBelow();
                    outcome = Error(ErrorType::exception, error.what());
                }
                // A packing failure skips the write, so no part of that request goes out.
                if (!outcome) {
                    outcome = comm::writeBuilders(session, yield, builders, count);
                }
                QOV_LOG(trace) << "Send request '" << enums::toString(C) << "' took "
                               << detail::millisecondsSince(sent) << " milliseconds";
                // Returns before awaiting, since a request that failed to go out has no reply to
                // wait for.
                if (outcome) {
                    result->setError(std::move(*outcome));
                    return;
                }
                const auto asked = tracing ? std::chrono::steady_clock::now()
                                           : std::chrono::steady_clock::time_point();
                const comm::Payloads reply =
                    comm::awaitReply(router, session, comm::MessageKey{C, id}, yield);
                Response value{};
                // One payload is required; a null reply is reported as 0 sub-packets.
                if (reply && reply->size() == 1) {
                    try {
                        value = parseReply<Response>(reply->front());
                    } catch (const std::runtime_error& error) {
                        comm::detail::clearStackPoisonBelow();
                        outcome =
                            Error(ErrorType::exception, detail::invalidResponse(C, id) +
                                                            "could not parse: " + error.what());
                    }
                } else {
                    outcome =
                        Error(ErrorType::exception, detail::invalidResponse(C, id) + "contains " +
                                                        std::to_string(reply ? reply->size() : 0) +
                                                        " sub-packets rather than 2)");
                }
                QOV_LOG(trace) << "Read response '" << enums::toString(C) << "' took "
                               << detail::millisecondsSince(asked) << " milliseconds";
                if (outcome) {
                    result->setError(std::move(*outcome));
                    return;
                }
                // Reached only with a decoded value.
                handler(result, std::move(value));
            } catch (const std::exception& error) {
                // Out of memory, or a handler that failed: the request still answers.
                comm::detail::clearStackPoisonBelow();
                result->setError(Error(ErrorType::exception, error.what()));
            }
        });
    });
}

/// Command 1's handler: true answers the stream's local port, false fails the request.
struct StreamIpHandler {
    // Stored when the handler is made, because the reply holds just a bool and cannot supply the
    // port.
    unsigned short port = 0;

    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, bool accepted) const {
        if (accepted) {
            (*result)(boost::none, port);
        } else {
            result->setError(Error(ErrorType::failed,
                                   "Message with command " +
                                       enums::toString(comm::Command::setStreamIp) + " failed."));
        }
    }
};

} // namespace qov::driver
